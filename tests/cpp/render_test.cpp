#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness/reference.hpp"
#include "html/target_bytes.hpp"
#include "lib.hpp"
#include "onepass/byte_classes.hpp"

namespace tamsel {
namespace {

struct Case {
  std::string line;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

// The library's renderer, or the reference's, on the line's heading.
template <typename Render>
std::string render(const std::string& line, Render&& rendered) {
  auto result = parse(line);
  if (!std::holds_alternative<ParseNode>(result)) return "<line rejected>";
  return rendered(std::get<ParseNode>(result));
}

class RenderTest : public testing::TestWithParam<Case> {};

// The reference is held to the same cases, so that it cannot share a mistake with the
// renderer unseen.
TEST_P(RenderTest, RendersHeading) {
  EXPECT_EQ(render(GetParam().line, html), GetParam().expected);
  EXPECT_EQ(render(GetParam().line, reference::item), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, RenderTest,
    testing::Values(Case{"* Plain heading", " Plain heading"},
                    Case{"* Read [[http:/home][Home page]] now",
                         " Read <a href='http:/home'>Home page</a> now"},
                    Case{"** See [[my notes]]", " See <a href='my%20notes'>my notes</a>"},
                    Case{"* Done #work", " Done <a href='work'>#work</a>"},
                    Case{"* #2024", " <a href='2024'>#2024</a>"},
                    // Only the last construct becomes an anchor; earlier markup stays as written.
                    Case{"* [[a]] and [[b]]", " [[a]] and <a href='b'>b</a>"},
                    Case{"*[[a]][[b][c]]", "[[a]]<a href='b'>c</a>"},
                    Case{"* x #one#two y", " x #one<a href='two'>#two</a> y"},
                    Case{"* [[b]] #a", " [[b]] <a href='a'>#a</a>"},
                    // A plain link shows the last description seen before it, if any.
                    Case{"* [[x][First]] then [[y]]", " [[x][First]] then <a href='y'>First</a>"},
                    Case{"* #a [[b]]", " #a <a href='b'>#a</a>"},
                    // The replacement works on text: identical markup, and a hashtag's markup
                    // inside a longer one, is replaced too.
                    Case{"* [[a b]] or [[a b]]",
                         " <a href='a%20b'>a b</a> or <a href='a%20b'>a b</a>"},
                    Case{"* #ab #a", " <a href='a'>#a</a>b <a href='a'>#a</a>"},
                    Case{"* #aa#a", " <a href='a'>#a</a>a<a href='a'>#a</a>"},
                    Case{"* [[a]][[a]]", " <a href='a'>a</a><a href='a'>a</a>"}));

INSTANTIATE_TEST_SUITE_P(
    Addresses, RenderTest,
    testing::Values(
        Case{"* [[Q&A?]]", " <a href='Q%26A%3F'>Q&A?</a>"},
        Case{"* [[:'\",/.-()&=%?_+ aZ09]]",
             " <a href='%3A%27%22%2C%2F.-%28%29%26%3D%25%3F_%2B%20aZ09'>:'\",/.-()&=%?_+ aZ09</a>"},
        Case{"* [[HTTP:/x]]", " <a href='HTTP%3A%2Fx'>HTTP:/x</a>"},
        Case{"* [[http]]", " <a href='http'>http</a>"}, Case{"* [[htt]]", " <a href='htt'>htt</a>"},
        Case{"* [[ahttpb c]]", " <a href='ahttpb c'>ahttpb c</a>"},
        Case{"* [[http:/a?x=1&y=2][A]]", " <a href='http:/a?x=1&amp;y=2'>A</a>"},
        Case{"* [[http:/it's]]", " <a href='http:/it&#39;s'>http:/it's</a>"},
        Case{"* [[http:/\"q\"][it's]]", " <a href='http:/&quot;q&quot;'>it's</a>"},
        Case{"* [[https://a.b/c]]", " <a href='https://a.b/c'>https://a.b/c</a>"},
        Case{"* [[www.x.org/http-faq]]", " <a href='www.x.org/http-faq'>www.x.org/http-faq</a>"},
        Case{"* [[javascripts:http]]", " <a href='javascripts:http'>javascripts:http</a>"}));

// A target whose scheme runs script or reads files is encoded even when it holds "http",
// so the href becomes a harmless relative reference.
INSTANTIATE_TEST_SUITE_P(
    RefusedSchemes, RenderTest,
    testing::Values(Case{"* [[javascript:alert(document.cookie)//http]]",
                         " <a href='javascript%3Aalert%28document.cookie%29%2F%2Fhttp'>"
                         "javascript:alert(document.cookie)//http</a>"},
                    Case{"* [[JavaScript:alert(1)//http][x]]",
                         " <a href='JavaScript%3Aalert%281%29%2F%2Fhttp'>x</a>"},
                    Case{"* [[  JAVASCRIPT:x//http]]",
                         " <a href='%20%20JAVASCRIPT%3Ax%2F%2Fhttp'>  JAVASCRIPT:x//http</a>"},
                    Case{"* [[VBScript:x http]]",
                         " <a href='VBScript%3Ax%20http'>VBScript:x http</a>"},
                    Case{"* [[data:text/html,http]]",
                         " <a href='data%3Atext%2Fhtml%2Chttp'>data:text/html,http</a>"},
                    Case{"* [[File:///etc/http]]",
                         " <a href='File%3A%2F%2F%2Fetc%2Fhttp'>File:///etc/http</a>"}));

// Escaping tests eight bytes at once for the five escaped characters. Its zero-byte test can
// mark bytes above a true match, so texts are packed with the escaped characters, their
// neighbours and the extreme byte values, at every length around the word size, and the
// result held to one entity lookup a byte.
TEST(HtmlEscape, EightBytesAtATimeEscapeWhatOneAtATimeDoes) {
  const std::string bytes =
      std::string("&<>'\"%;=?(#a ", 13) + std::string("\x00\x01\x7f\x80\xff", 5);
  std::mt19937 random(11);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 300; ++round) {
      std::string text(length, 'a');
      // Mostly plain bytes, so that the first escaped one falls anywhere, or nowhere.
      for (char& c : text) c = random() % 4 == 0 ? bytes[random() % bytes.size()] : 'x';
      std::string expected;
      for (const char c : text) {
        const std::string_view entity = html_entity(c);
        expected += entity.empty() ? std::string(1, c) : std::string(entity);
      }
      std::string escaped;
      append_html_escaped(escaped, text);
      ASSERT_EQ(escaped, expected) << testing::PrintToString(text);
    }
  }
}

// Bytes a target is made of for the tests below: the letters of "http" and of the refused
// schemes, and every other character a target may hold, most of which are percent-encoded
// and some escaped.
constexpr std::string_view target_alphabet = "htpHTjJvdDfF:/ &'\"%-._?=+(),aZ09";

std::string random_text(std::mt19937& random, std::string_view alphabet, std::size_t length) {
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

#ifdef __SSE2__
// The vector classification of a link target, whose bytes are word-run characters, held to the
// one a byte at a time: every such character at every place of every length, and targets
// with "http" across every boundary of sixteen bytes and cut off by their end, each followed
// by bytes of any value that are no part of it and must change nothing.
TEST(TargetBytes, SixteenAtATimeClassifyWhatOneAtATimeDoes) {
  std::string word_chars;
  for (unsigned c = 0; c < 256; ++c) {
    if (in_class(static_cast<char>(c), word_char)) word_chars += static_cast<char>(c);
  }
  std::mt19937 random(5);
  const auto followed = [&random](std::string target) {
    for (int i = 0; i < 64; ++i) target += static_cast<char>(random() % 256);
    return target;
  };
  const auto expect_same = [](const std::string& buffer, std::size_t size) {
    const TargetBytes vector = target_bytes_sse2(buffer.data(), size);
    const TargetBytes one = target_bytes_portable(buffer.data(), size);
    ASSERT_EQ(vector.http, one.http) << testing::PrintToString(buffer.substr(0, size));
    ASSERT_EQ(vector.encoded, one.encoded) << testing::PrintToString(buffer.substr(0, size));
    ASSERT_EQ(vector.escaped, one.escaped) << testing::PrintToString(buffer.substr(0, size));
  };
  for (std::size_t size = 1; size <= short_target; ++size) {
    for (std::size_t i = 0; i < word_chars.size(); ++i) {
      std::string target(size, 'h');
      target[size - 1] = word_chars[i];
      target[(i * 7) % size] = word_chars[i];
      expect_same(followed(target), size);
    }
  }
  for (int round = 0; round < 20000; ++round) {
    const std::size_t size = random() % (short_target + 1);
    std::string target = random_text(random, "http", size);
    for (char& c : target) {
      if (random() % 3 == 0) c = word_chars[random() % word_chars.size()];
    }
    expect_same(followed(target), size);
  }
}
#endif

// A short target with room after it is written from its classification, any other as it is
// read: the same target at the end of a text and followed by more, held to the reference.
TEST(Html, ShortTargetsWriteWhatLongOnesDo) {
  std::mt19937 random(7);
  const std::string more = "\n" + std::string(200, 'x');
  for (int round = 0; round < 20000; ++round) {
    const std::size_t size = 1 + random() % 70;
    const std::string target = random_text(random, target_alphabet, size);
    const std::string lead = round % 2 == 0 ? "" : " ";
    for (const std::string& line : {"* [[" + lead + target + "]]", "** x [[" + target + "][d]]"}) {
      const std::string expected = reference::parse_file(line);
      ASSERT_EQ(parse_file(line), expected) << testing::PrintToString(line);
      ASSERT_EQ(parse_file(line + more), expected) << testing::PrintToString(line);
    }
  }
}

TEST(Html, NodeWithoutHeadingTextRendersNothing) {
  const std::string text = "[[a]]";
  auto nodes = std::get<OrgParser::Nodes>(OrgParser::parse(Rule::link, text));
  EXPECT_EQ(html(nodes.at(0)), "");
  EXPECT_EQ(reference::item(nodes.at(0)), "");
}

}  // namespace
}  // namespace tamsel
