#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One regular expression run over one GBK subject, with the matches kept for the questions that
// follow. Patterns are read in the VBScript/JScript dialect the readers were written in: "\d", "\w",
// "\s" are ASCII classes, "." and the multiline "^"/"$" know the line ends \n, \r, U+2028, U+2029,
// "\uHHHH" and "\xHH" name characters, "\v" is the vertical tab. Matching works on characters, so
// "[^\x20-\x7f]" takes a Chinese character whole.
//
// Match and group numbers are 1-based. A failing question (no execute yet, an invalid pattern, a
// number beyond the matches) gives an empty text, 0 or false. A matcher belongs to one thread.
class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(RegexMatcher&&) noexcept;
  RegexMatcher& operator=(RegexMatcher&&) noexcept;
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // True when the expression ran (also with no match); false for an invalid pattern, and then
  // there are no matches. With quoteMacro every "#引号" in the pattern stands for a double quote.
  bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
               bool multiline = true, bool global = true, bool quoteMacro = false);

  std::string getPattern() const;  // as run, after the "#引号" macro
  // The subject with every match (only the first unless global) replaced. In the replacement,
  // $1..$99 are groups, $& the match, $` the text before it, $' the text after it, $$ one "$".
  std::string replace(std::string_view replacement) const;
  int getMatchCount() const;
  // The text of match i. With `position`, also its 0-based byte offset in the GBK subject
  // (-2 when there is no such text).
  std::string getMatchText(int i, int* position = nullptr) const;
  // The text of group j of match i ("" for a group that took no part).
  std::string getSubMatchText(int i, int j, int* position = nullptr) const;
  int getSubMatchCount() const;  // groups of the first match; 0 without a match

 private:
  struct State;
  int gbkOffset(size_t utf8Offset) const;
  std::string spanText(int i, int j, int* position) const;
  std::unique_ptr<State> state_;
};

// The digits 0-9 of a text in their order.
std::string keepDigits(std::string_view text);
