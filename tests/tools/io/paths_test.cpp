// Paths cut at their last slash, as every part of tamsel cuts them.
#include <gtest/gtest.h>

#include <string>

#include "io/paths.hpp"

namespace tamsel::cli {
namespace {

TEST(Paths, AreCutAtTheLastSlash) {
  const struct {
    std::string path, folder, name;
  } cases[] = {
      {"notes.org", ".", "notes.org"},     {"/notes.org", "/", "notes.org"},
      {"a/b/c.html", "a/b", "c.html"},     {"/a/c.html", "/a", "c.html"},
      {"site//c.html", "site/", "c.html"}, {"a/", "a", ""},
  };
  for (const auto& [path, folder, name] : cases) {
    EXPECT_EQ(folder_of(path), folder) << path;
    EXPECT_EQ(name_of(path), name) << path;
  }
}

}  // namespace
}  // namespace tamsel::cli
