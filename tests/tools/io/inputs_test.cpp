// The inputs of a run: each is the path, output and error it was listed with, however its
// path is held (its beginning shared with its folder's other inputs, or whole).
#include "io/inputs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamsel::cli {
namespace {

TEST(InputList, HoldsEachInputAsItWasListed) {
  const struct {
    std::string path, output, error;
  } cases[] = {
      {"notes/a.org", "a.html", ""},
      {"/n/sub/b.org", "sub/b.html", ""},
      {"notes/plain", "plain.html", ""},  // no ".org" to take off
      {"notes/.org", ".html", ""},        // nothing before it
      {"x.org", "x.html", ""},            // no folder
      {"/n/a.org", "b.html", ""},         // an output it does not end with
      {"/n/a.org", "a.htm", ""},          // nor that ends as outputs do
      {"-", "stdin.html", ""},            // standard input
      {"stdin", "stdin.html", ""},        // a file of that name
      {"/n/gone.org", "gone.html", "'/n/gone.org': cannot open"},
      {"/n/é\t.org", "é\t.html", ""},
      {"/n/" + std::string(70000, 'l') + ".org", std::string(70000, 'l') + ".html", ""},
  };
  InputList inputs;
  for (const auto& c : cases) inputs.add(c.path, c.output, c.error);
  ASSERT_EQ(inputs.size(), std::size(cases));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    EXPECT_EQ(input.path(), cases[i].path) << i;
    EXPECT_EQ(input.output(), cases[i].output) << i;
    EXPECT_EQ(input.error(), cases[i].error) << i;
    EXPECT_EQ(input.from_stdin(), cases[i].path == "-") << i;
  }
  EXPECT_EQ(inputs[7].name(), "<stdin>");
  EXPECT_EQ(inputs[7].title(), "stdin");
  EXPECT_EQ(inputs[8].title(), "stdin");
  EXPECT_EQ(inputs[0].title(), "a");
}

}  // namespace
}  // namespace tamsel::cli
