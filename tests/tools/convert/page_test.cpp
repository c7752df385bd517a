// The page around a fragment, and the title and language an outline gives itself.
#include <gtest/gtest.h>

#include <string>

#include "convert/page.hpp"

namespace tamsel::cli {
namespace {

TEST(Page, FillsItsPlaceholdersOnceAndEscapesWhatItTakes) {
  const std::string head = page_head("{style} & <b>", "fr\"", "/s.css?a=1&b='2'");
  EXPECT_TRUE(head.starts_with("<!DOCTYPE html>\n<html lang=\"fr&quot;\">\n"));
  EXPECT_NE(head.find("<title>{style} &amp; &lt;b&gt;</title>"), std::string::npos);
  EXPECT_NE(head.find("<link rel=\"stylesheet\" href=\"/s.css?a=1&amp;b=&#39;2&#39;\">"),
            std::string::npos);
  EXPECT_TRUE(head.ends_with("<body>\n<h1>{style} &amp; &lt;b&gt;</h1>\n"));
  EXPECT_EQ(page_tail(), "\n</body>\n</html>\n");
  EXPECT_NE(page_head("t", "", "").find("<html>\n<head>"), std::string::npos);
}

TEST(Keywords, AreReadBeforeTheFirstHeadingOnly) {
  Keywords keywords;
  EXPECT_FALSE(keywords.read("#+title: Plans\r\n  #+TITLE:\tfor May \n#+Language: de\n"));
  EXPECT_FALSE(keywords.read("text\n#+TITLEX: no\n#+TITLE:\n"));
  EXPECT_TRUE(keywords.read("#+TITLE: too\n*x\n#+TITLE: late\n#+LANGUAGE: en\n"));
  EXPECT_TRUE(keywords.read("#+TITLE: later\n"));
  EXPECT_EQ(keywords.title(), "Plans for May too");
  EXPECT_EQ(keywords.language(), "de");
}

// However many keyword lines a file holds, its title stays within 1,000 characters, cut
// where a character begins; so does the language, within 100.
TEST(Keywords, AreCutSoThatAPageDoesNotGrowWithItsFile) {
  Keywords keywords;
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "#+TITLE: caf\xc3\xa9\n";
  lines += "#+LANGUAGE: " + std::string(5000, 'x') + "\n";
  keywords.read(lines);
  EXPECT_EQ(keywords.title().size(), 1000u + 200u);  // 200 of the characters are two bytes
  EXPECT_TRUE(keywords.title().starts_with("caf\xc3\xa9 caf\xc3\xa9 "));
  EXPECT_TRUE(keywords.title().ends_with("caf\xc3\xa9 "));
  EXPECT_EQ(keywords.language(), std::string(100, 'x'));
  Keywords edge;
  edge.read("#+TITLE: " + std::string(999, 'a') + "\xc3\xa9\xc3\xa9\n");
  EXPECT_EQ(edge.title(), std::string(999, 'a') + "\xc3\xa9");
}

}  // namespace
}  // namespace tamsel::cli
