#include "script/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/encoding.h"

namespace {

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80 || c == 0) return false;
  }
  return true;
}

std::string toUtf8(std::string_view gbk) { return isAscii(gbk) ? std::string(gbk) : gbkToUtf8(gbk); }
std::string toGbk(std::string_view utf8) { return isAscii(utf8) ? std::string(utf8) : utf8ToGbk(utf8); }

size_t utf8CharLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return i + n > s.size() ? s.size() - i : n;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rewrites a pattern of the script dialect into PCRE2 syntax (compiled with PCRE2_ALT_BSUX, so
// "\uHHHH" and "\xHH" already read as in script). Only what differs is touched: line ends of ".",
// "^" and "$", "\v", and escaped letters that script reads as the letter itself.
std::string translatePattern(std::string_view p, bool multiline) {
  static constexpr std::string_view kNotLineEnd = "[^\\n\\r\\u2028\\u2029]";
  std::string out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) {
        out += c;  // a dangling backslash: let the compiler refuse it
        ++i;
        continue;
      }
      const char e = p[i + 1];
      const size_t n = utf8CharLength(p, i + 1);
      i += 1 + n;
      if (static_cast<unsigned char>(e) >= 0x80) {
        out.append(p.substr(i - n, n));  // an escaped non-ASCII character is itself
      } else if (e == 'v') {
        out += "\\x0b";
      } else if (isDigit(e) || (isAsciiLetter(e) && std::string_view(inClass ? "dDwWsSbnrtfcxu" : "dDwWsSbBnrtfcxu")
                                                            .find(e) != std::string_view::npos)) {
        out += '\\';
        out += e;
      } else if (isAsciiLetter(e)) {
        out += e;  // script has no such escape: the letter stands for itself
      } else {
        out += '\\';
        out += e;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
      out += c == '[' ? "\\[" : std::string(1, c);  // "[:" would start a POSIX class here
      ++i;
      continue;
    }
    switch (c) {
      case '[':
        inClass = true;
        out += c;
        ++i;
        if (i < p.size() && p[i] == '^') {
          out += '^';
          ++i;
        }
        if (i < p.size() && p[i] == ']') {  // "[]" and "[^]": the class ends at once
          out += ']';
          inClass = false;
          ++i;
        }
        continue;
      case '.':
        out += kNotLineEnd;
        break;
      case '^':
        if (multiline) {
          out += "(?<!";
          out += kNotLineEnd;
          out += ')';
        } else {
          out += '^';
        }
        break;
      case '$':
        if (multiline) {
          out += "(?!";
          out += kNotLineEnd;
          out += ')';
        } else {
          out += "\\z";
        }
        break;
      default:
        out += c;
    }
    ++i;
  }
  return out;
}

std::string replaceQuoteMacro(std::string_view pattern) {
  // '#' is never the second byte of a double-byte character, so a byte search is safe.
  static constexpr std::string_view kMacro = "#引号";
  std::string out;
  size_t from = 0;
  for (size_t at = pattern.find(kMacro); at != std::string_view::npos; at = pattern.find(kMacro, from)) {
    out.append(pattern.substr(from, at - from));
    out += '"';
    from = at + kMacro.size();
  }
  out.append(pattern.substr(from));
  return out;
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

}  // namespace

struct RegexMatcher::State {
  std::string pattern;
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::string subject;  // UTF-8
  bool global = true;
  size_t groups = 0;
  // For each match, the start and end offsets of the match and of each group (PCRE2_UNSET when
  // a group took no part), UTF-8 byte offsets into `subject`.
  std::vector<size_t> spans;
  size_t matchCount = 0;
  // Last answer of gbkOffset, so asking in order stays linear.
  size_t cachedUtf8 = 0;
  int cachedGbk = 0;

  const size_t* match(int i) const { return spans.data() + (static_cast<size_t>(i) - 1) * (groups + 1) * 2; }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                           bool global, bool quoteMacro) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.pattern = quoteMacro ? replaceQuoteMacro(pattern) : std::string(pattern);
  s.subject = toUtf8(subject);
  s.global = global;

  const std::string translated = translatePattern(toUtf8(s.pattern), multiline);
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_NEVER_BACKSLASH_C;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  s.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &error,
                             &errorOffset, nullptr));
  if (!s.code) return false;
  pcre2_jit_compile(s.code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter when it can't

  uint32_t captures = 0;
  pcre2_pattern_info(s.code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  s.groups = captures;

  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(s.code.get(), nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr));
  if (!data || !context) return false;
  if (jitStack) pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());

  const auto* subjectBytes = reinterpret_cast<PCRE2_SPTR>(s.subject.data());
  const size_t length = s.subject.size();
  uint32_t matchOptions = 0;  // the subject is checked as UTF-8 once, on the first call
  for (size_t start = 0; start <= length;) {
    const int rc = pcre2_match(s.code.get(), subjectBytes, length, start, matchOptions, data.get(), context.get());
    matchOptions = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {  // out of resources (a runaway expression) or an invalid subject
      s.spans.clear();
      s.matchCount = 0;
      s.code.reset();
      return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const size_t pairs = s.groups + 1;
    for (size_t k = 0; k < pairs; ++k) {
      const bool set = k < static_cast<size_t>(rc) && ovector[2 * k] != PCRE2_UNSET;
      s.spans.push_back(set ? ovector[2 * k] : PCRE2_UNSET);
      s.spans.push_back(set ? ovector[2 * k + 1] : PCRE2_UNSET);
    }
    ++s.matchCount;
    if (!global) break;
    const size_t end = ovector[1];
    // After an empty match the search goes on one character later, as script's lastIndex does.
    start = end > ovector[0] ? end : end < length ? end + utf8CharLength(s.subject, end) : length + 1;
  }
  return true;
}

std::string RegexMatcher::getPattern() const { return state_ ? state_->pattern : std::string(); }

int RegexMatcher::getMatchCount() const { return state_ ? static_cast<int>(state_->matchCount) : 0; }

int RegexMatcher::getSubMatchCount() const {
  return state_ && state_->matchCount > 0 ? static_cast<int>(state_->groups) : 0;
}

int RegexMatcher::gbkOffset(size_t utf8Offset) const {
  State& s = *state_;
  if (utf8Offset < s.cachedUtf8) {
    s.cachedUtf8 = 0;
    s.cachedGbk = 0;
  }
  const std::string_view gap = std::string_view(s.subject).substr(s.cachedUtf8, utf8Offset - s.cachedUtf8);
  s.cachedGbk += static_cast<int>(isAscii(gap) ? gap.size() : utf8ToGbk(gap).size());
  s.cachedUtf8 = utf8Offset;
  return s.cachedGbk;
}

// Group 0 is the match itself.
std::string RegexMatcher::spanText(int i, int j, int* position) const {
  if (position) *position = -2;
  if (!state_ || i < 1 || static_cast<size_t>(i) > state_->matchCount || static_cast<size_t>(j) > state_->groups) {
    return {};
  }
  const size_t* span = state_->match(i) + 2 * static_cast<size_t>(j);
  if (span[0] == PCRE2_UNSET) return {};
  if (position) *position = gbkOffset(span[0]);
  return toGbk(std::string_view(state_->subject).substr(span[0], span[1] - span[0]));
}

std::string RegexMatcher::getMatchText(int i, int* position) const { return spanText(i, 0, position); }

std::string RegexMatcher::getSubMatchText(int i, int j, int* position) const {
  if (j < 1) {
    if (position) *position = -2;
    return {};
  }
  return spanText(i, j, position);
}

std::string RegexMatcher::replace(std::string_view replacement) const {
  if (!state_ || !state_->code) return {};
  const State& s = *state_;
  const std::string with = toUtf8(replacement);
  const std::string_view subject = s.subject;
  std::string out;
  out.reserve(subject.size());
  size_t copied = 0;
  for (size_t m = 1; m <= s.matchCount; ++m) {
    const size_t* span = s.match(static_cast<int>(m));
    out.append(subject.substr(copied, span[0] - copied));
    auto group = [&](size_t g) {
      const size_t* gs = span + 2 * g;
      if (gs[0] != PCRE2_UNSET) out.append(subject.substr(gs[0], gs[1] - gs[0]));
    };
    for (size_t k = 0; k < with.size(); ++k) {
      const char c = with[k];
      if (c != '$' || k + 1 >= with.size()) {
        out += c;
        continue;
      }
      const char next = with[k + 1];
      if (next == '$') {
        out += '$';
        ++k;
      } else if (next == '&') {
        group(0);
        ++k;
      } else if (next == '`') {
        out.append(subject.substr(0, span[0]));
        ++k;
      } else if (next == '\'') {
        out.append(subject.substr(span[1]));
        ++k;
      } else if (isDigit(next)) {
        // Two digits when they name a group, else one digit when it does, else a plain "$".
        const size_t one = static_cast<size_t>(next - '0');
        const bool hasTwo = k + 2 < with.size() && isDigit(with[k + 2]);
        const size_t two = hasTwo ? one * 10 + static_cast<size_t>(with[k + 2] - '0') : 0;
        if (hasTwo && two >= 1 && two <= s.groups) {
          group(two);
          k += 2;
        } else if (one >= 1 && one <= s.groups) {
          group(one);
          ++k;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    copied = span[1];
  }
  out.append(subject.substr(copied));
  return toGbk(out);
}

std::string keepDigits(std::string_view text) {
  // Digits are never part of a double-byte GBK character, so a byte filter keeps exactly them.
  std::string digits;
  for (char c : text) {
    if (isDigit(c)) digits += c;
  }
  return digits;
}
