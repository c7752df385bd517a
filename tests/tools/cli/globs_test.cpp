// The patterns of per-file-ignores: what each names, and what is no pattern.
#include <gtest/gtest.h>

#include <string>

#include "cli/globs.hpp"

namespace tamsel::cli {
namespace {

// Checks the pattern language from both sides: tables of patterns go through `Glob::parse`, and
// those accepted are matched against paths. A parsed pattern is held to one path and the answer
// expected for it, while a refused one has to yield no glob and a reason in `why`.
TEST(Glob, NamesTheFilesItsPartsMatch) {
  struct Case {
    const char* pattern;
    const char* path;
    bool named;
  };
  const Case cases[] = {
      {"journal/**", "journal/2024/jan.org", true},
      {"journal/**", "journal/a.org", true},
      {"journal/**", "notes/journal/a.org", false},
      {"journal", "journal/2024/jan.org", true},  // a folder names all below it
      {"journal/*.org", "journal/a.org", true},
      {"journal/*.org", "journal/2024/a.org", false},  // '*' stays within a name
      {"**/draft-*.org", "draft-1.org", true},
      {"**/draft-*.org", "a/b/draft-1.org", true},
      {"draft-*.org", "a/b/draft-1.org", true},  // a name alone, in any folder
      {"draft-*.org", "a/draft-1.org/x.org", true},
      {"a/**/z.org", "a/z.org", true},
      {"a/**/z.org", "a/b/c/z.org", true},
      {"a/**/z.org", "b/z.org", false},
      {"n?tes/[a-c]*.org", "notes/b.org", true},
      {"n?tes/[a-c]*.org", "notes/d.org", false},
      {"n?tes/[!a-c]*.org", "notes/d.org", true},
      {"x\\*.org", "x*.org", true},
      {"x\\*.org", "xy.org", false},
      {"journal/", "journal/a.org", true},
      {"café/*.org", "café/x.org", true},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto glob = Glob::parse(c.pattern, why);
    // Fatal, since the next line dereferences the glob.
    ASSERT_TRUE(glob) << c.pattern << ": " << why;
    EXPECT_EQ(glob->matches(c.path), c.named) << c.pattern << " and " << c.path;
  }
}

TEST(Glob, RefusesWhatIsNoPatternAndSaysWhy) {
  for (const char* text : {"", "/abs/*.org", "a//b", "../x.org", "a/./b", "a**/b", "x/**y", "[abc",
                           "a/[!].org", "a\\"}) {
    // Fresh for each pattern, so a reason left by an earlier one cannot pass for this one's.
    std::string why;
    EXPECT_FALSE(Glob::parse(text, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace
}  // namespace tamsel::cli
