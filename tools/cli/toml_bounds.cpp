#include "toml_bounds.hpp"

#include "base/limits.hpp"
#include "io/names.hpp"
#include "settings.hpp"

namespace tamsel::cli {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Scan {
 public:
  Scan(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  void run() {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    for (at_ = text_.starts_with(bom) ? bom.size() : 0; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (static_cast<unsigned char>(c) >= 0x80)
        fail("a character that is not ASCII outside a string");
      if (c == '"' || c == '\'') {
        if (!may_begin()) fail("a quote where no string may begin");
        string(c);
        last_ = c;
      } else if (c == '#') {
        while (at_ + 1 < text_.size() && text_[at_ + 1] != '\n') ++at_;
        bare_ = false;
      } else if (c == '\n') {
        new_line();
      } else if (is_blank(c)) {
        bare_ = false;
      } else {
        token(c);
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw SettingsError(quoted_name(path_) + ":" + std::to_string(line_) + ":" +
                        std::to_string(at_ - line_start_ + 1) + ": " + what);
  }

  // Whether a string, a table or a value may begin here: at a line's start, after "=", an
  // opening bracket or a comma, or after a dot between the parts of a key (not a float's).
  bool may_begin() const {
    return !bare_ && (std::string_view("\n=[{,").find(last_) != std::string_view::npos ||
                      (last_ == '.' && in_key_));
  }

  void new_line() {
    ++line_;
    line_start_ = at_ + 1;
    parts_ = 1;
    last_ = '\n';
    bare_ = false;
    // A key begins the line, unless an array goes on over it.
    in_key_ = opened_.empty() || opened_.back() == '{';
  }

  // A character outside strings and comments that is not blank. An opening bracket, as a
  // quote, is taken only where TOML can begin a table or a value with it: the library reads
  // one elsewhere as part of a bare value (a number, a date, true), up to the white space it
  // tests for, a comma or a closing bracket, whatever "=", "." or quote lies in between.
  void token(char c) {
    const bool ends_bare = c == ',' || c == ']' || c == '}';
    if (!in_key_ && !ends_bare && !(c == '[' || c == '{')) bare_ = true;
    if (bare_ && !ends_bare) {
      last_ = c;
      return;
    }
    bare_ = false;
    if (c == '.' && ++parts_ > limits::most_key_parts) {
      fail("a key of more than " + std::to_string(limits::most_key_parts) +
           " parts, more than any setting has");
    }
    if (c == '[' || c == '{') {
      if (!may_begin() || last_ == '.') fail("a bracket where no table or value may begin");
      if (opened_.size() == limits::deepest_nesting) {
        fail("tables or values nested more than " + std::to_string(limits::deepest_nesting) +
             " deep, more than any setting has");
      }
      // A table's name, "[x]" or "[[x]]", at a line's start; else an array or inline table.
      const bool name = c == '[' && ((opened_.empty() && last_ == '\n') ||
                                     (last_ == '[' && !opened_.empty() && opened_.back() == 'n'));
      opened_ += name ? 'n' : c;
      in_key_ = name || c == '{';
    } else if (c == ']' || c == '}') {
      if (!opened_.empty()) opened_.pop_back();
      in_key_ = false;
    } else if (c == ',') {
      in_key_ = !opened_.empty() && opened_.back() == '{';
    } else if (c == '=') {
      in_key_ = false;
    }
    if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',' || c == '=') parts_ = 1;
    last_ = c;
  }

  // The string that the quote `quote` at `at_` begins, basic or literal, on one line or
  // (tripled) on many; `at_` is left on its last character.
  void string(char quote) {
    const bool multi = text_.substr(at_, 3) == std::string(3, quote);
    const std::string end(multi ? 3 : 1, quote);
    for (at_ += end.size(); at_ < text_.size() && !text_.substr(at_).starts_with(end); ++at_) {
      if (quote == '"' && text_[at_] == '\\') escape(multi);
      if (at_ < text_.size() && text_[at_] == '\n') {
        if (!multi) {
          --at_;  // a string cut short, which the library reports; the line ends after it
          return;
        }
        new_line();
      }
    }
    // A multi-line string may end in one or two quotes of its own before its closing three.
    for (int more = 0; multi && more < 2 && at_ + 3 < text_.size() && text_[at_ + 3] == quote;
         ++more) {
      ++at_;
    }
    at_ += end.size() - 1;
  }

  // The escape at `at_`, which is left on its last character: in a multi-line string, a
  // backslash before blanks (which the library reads as a line-ending backslash, ending a
  // line or not) takes the blanks after it, up to the next character, which must be ASCII.
  void escape(bool multi) {
    // No escape is made of a character that is not ASCII, which the library may test for
    // white space too.
    if (at_ + 1 < text_.size() && static_cast<unsigned char>(text_[at_ + 1]) >= 0x80) {
      ++at_;
      fail("a character that is not ASCII after a backslash");
    }
    if (!multi || at_ + 1 >= text_.size() || !is_blank(text_[at_ + 1])) {
      ++at_;  // the character escaped
      return;
    }
    // On to the last blank, whose line, if it ends one, the string counts.
    for (++at_; at_ + 1 < text_.size() && is_blank(text_[at_ + 1]); ++at_) {
      if (text_[at_] == '\n') new_line();
    }
    if (at_ + 1 < text_.size() && static_cast<unsigned char>(text_[at_ + 1]) >= 0x80) {
      if (text_[at_] == '\n') new_line();
      ++at_;
      fail("a character that is not ASCII after a backslash and blanks");
    }
  }

  std::string_view text_;
  const std::string& path_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t parts_ = 1;
  // The brackets open, innermost last: "n" for a table's name, "[" and "{" for values.
  std::string opened_;
  bool in_key_ = true;  // a key is being read, or may begin
  bool bare_ = false;   // a bare value is being read
  char last_ = '\n';    // the last character outside strings that is not blank
};

}  // namespace

void check_toml_bounds(std::string_view text, const std::string& path) {
  Scan(text, path).run();
}

}  // namespace tamsel::cli
