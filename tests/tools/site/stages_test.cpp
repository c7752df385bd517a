// A site of three notes built through its stages, as the command line drives them: the
// pages lead to each other and to their tags, the site's own pages are there, and a second
// build finds every page up to date. And the registry of the site's own pages.
#include "site/site.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/files.hpp"
#include "io/inputs.hpp"
#include "io/outputs.hpp"
#include "site/own_pages.hpp"
#include "site/record_text.hpp"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Stages : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "tamsel-stages-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    fs::create_directories(root_ / "notes" / "sub");
    std::ofstream(root_ / "notes" / "a.org")
        << "#+TITLE: Alpha\n* Alpha #shared [[sub/c.org][c]]\n";
    std::ofstream(root_ / "notes" / "b.org") << "* Bravo [[a.org]]\n";
    std::ofstream(root_ / "notes" / "sub" / "c.org") << "* Charlie #shared\n** more\n";
    // Changed (their status too) a tick of the clock before the run: a note changed within
    // the tick a run reads it in is read again by the next.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    for (const char* note : {"a.org", "b.org", "sub/c.org"}) {
      fs::last_write_time(root_ / "notes" / note, past);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    site_.output_dir = (root_ / "site").string();
    site_.index = true;
    page_.as_page = true;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Builds the site through its stages, converting each input that is not up to date as the
  // command line does; returns how many were, and whether the build was clean.
  std::pair<std::size_t, bool> build() {
    std::vector<std::string> notes;
    const InputList inputs = expand({(root_ / "notes").string()}, notes);
    SiteSurvey survey(site_, page_, inputs, 2);
    EXPECT_TRUE(survey.look());
    for (std::size_t i = 0; i < inputs.size(); ++i) survey.read(i);
    std::optional<LinkedSite> linked = std::move(survey).link();
    EXPECT_TRUE(linked.has_value());
    std::size_t up_to_date = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (linked->up_to_date(i)) {
        ++up_to_date;
        linked->done(i, nullptr, false, false);
        continue;
      }
      Replacement out = linked->output(i);
      InputFile in(inputs[i].path(), inputs[i].name());
      std::optional<SiteFragment> fragment = linked->fragment(i, out, in.stamp());
      PageOptions page = linked->page_options(i);
      page.filter = &*fragment;
      const std::string title = convert(in, out, page);
      out.close();
      EXPECT_EQ(commit_together({&out}), std::vector<std::string>{""});
      auto entry = std::make_unique<RecordEntry>(
          linked->entry(i, *in.stamp(), Stamp{}, title, fragment->take_facts()));
      entry->output_stamp = *out.stamp();
      linked->done(i, std::move(entry), true, true);
    }
    const BuiltSite built = std::move(*linked).finish();
    return {up_to_date, built.ok()};
  }

  fs::path root_;
  SiteSettings site_;
  PageSettings page_;
};

TEST_F(Stages, BuildASiteOfThreeNotesAndFindItUpToDateAfter) {
  EXPECT_EQ(build(), std::make_pair(std::size_t{0}, true));
  const fs::path site = root_ / "site";
  const std::string a = read(site / "a.html");
  EXPECT_NE(a.find("href='sub/c.html'"), std::string::npos) << a;
  EXPECT_NE(read(site / "sub" / "c.html").find("href='../tags/shared.html'"), std::string::npos);
  EXPECT_NE(a.find("Linked from"), std::string::npos) << "b links to a";
  const std::string tag = read(site / "tags" / "shared.html");
  EXPECT_NE(tag.find("../a.html"), std::string::npos);
  EXPECT_NE(tag.find("../sub/c.html"), std::string::npos);
  for (const char* own : {"index.html", "tags/index.html", ".tamsel-record"}) {
    EXPECT_TRUE(fs::exists(site / own)) << own;
  }
  EXPECT_FALSE(fs::exists(site / ".tamsel-writing"));
  EXPECT_EQ(build(), std::make_pair(std::size_t{3}, true));
}

// Every kind of the site's own pages writes files a record may name, so that no later run
// takes the record for damaged.
TEST(OwnPages, AreOfEndingsTheRecordAccepts) {
  for (const OwnKind* kind : own_kinds()) {
    EXPECT_NE(std::find(std::begin(recorded_endings), std::end(recorded_endings), kind->ending()),
              std::end(recorded_endings))
        << kind->ending();
    EXPECT_TRUE(safe_output_path("tags/x" + std::string(kind->ending())));
  }
}

}  // namespace
}  // namespace tamsel::cli
