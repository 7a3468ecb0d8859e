#include "util/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Opening a converter costs far more than a short conversion, and readers convert thousands of
// short texts, so each thread keeps the few converters it has used open.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& e : entries_) iconv_close(e.cd);
  }
  iconv_t get(const char* to, const char* from) {
    for (auto& e : entries_) {
      if (std::strcmp(e.to, to) == 0 && std::strcmp(e.from, from) == 0) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return e.cd;
      }
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    entries_.push_back({to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    const char* to;
    const char* from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

// How many bytes of `rest`, which starts with input the converter refused, one replacement
// stands for.
using BrokenLength = size_t (*)(std::string_view rest);

size_t oneByte(std::string_view) { return 1; }
size_t oneUtf16Unit(std::string_view) { return 2; }
size_t oneUtf32Unit(std::string_view) { return 4; }

// The UTF-8 character at `i`: its length when it is well-formed (`valid` set); otherwise the length
// of the longest start of a well-formed character there, at least 1 (the "maximal subpart" that
// Unicode counts as one broken sequence).
size_t utf8CharLength(std::string_view bytes, size_t i, bool& valid) {
  valid = true;
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) return 1;
  // Lead byte: length and the range the second byte must fall in (which rules out overlong forms,
  // surrogates and code points above U+10FFFF).
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c == 0xE0) length = 3, low = 0xA0;
  else if (c == 0xED) length = 3, high = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) length = 3;
  else if (c == 0xF0) length = 4, low = 0x90;
  else if (c == 0xF4) length = 4, high = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3) length = 4;
  size_t n = 1;
  while (n < length && i + n < bytes.size()) {
    const auto next = static_cast<unsigned char>(bytes[i + n]);
    if (next < (n == 1 ? low : 0x80) || next > (n == 1 ? high : 0xBF)) break;
    ++n;
  }
  valid = length > 0 && n == length;
  return n;
}

size_t brokenUtf8Length(std::string_view rest) {
  bool valid = false;
  return utf8CharLength(rest, 0, valid);
}

// Runs one iconv pass over `in`. Input it can't take (a broken sequence, a sequence cut off at the
// end, or a character the target lacks) becomes `replacement`, one for each `broken` length, so
// nothing vanishes and the text on either side never joins.
std::string iconvPass(const char* to, const char* from, std::string_view in, std::string_view replacement,
                      BrokenLength broken) {
  std::string out;
  if (in.empty()) return out;
  thread_local ConverterCache converters;
  iconv_t cd = converters.get(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.reserve(in.size() + in.size() / 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[8192];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, dst - buf);
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) break;
    out.append(replacement);
    const size_t n = broken(std::string_view(src, srcLeft));
    const size_t skip = n == 0 ? 1 : n < srcLeft ? n : srcLeft;
    src += skip;
    srcLeft -= skip;
  }
  return out;
}

// Decoding to UTF-32 first tells broken input apart from characters the target code page lacks;
// both become "?" (as the system's own conversion gives), a broken sequence as one "?".
std::string decode(const char* from, std::string_view in, BrokenLength broken) {
  return iconvPass("UTF-32LE", from, in, std::string_view("?\0\0\0", 4), broken);
}

std::string encode(const char* to, const std::string& utf32, std::string_view replacement) {
  return iconvPass(to, "UTF-32LE", utf32, replacement, oneUtf32Unit);
}

std::string_view untilZero(std::string_view s) {
  const auto z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

std::string_view untilZeroUnit(std::string_view utf16le) {
  const size_t n = utf16le.size() & ~size_t{1};
  for (size_t i = 0; i < n; i += 2) {
    if (utf16le[i] == 0 && utf16le[i + 1] == 0) return utf16le.substr(0, i);
  }
  return utf16le.substr(0, n);
}

// 936 and the system code page (GBK for this program) are both GBK.
const char* codePageName(int codePage) { return codePage == kCodePageUtf8 ? "UTF-8" : "GBK"; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    bool valid = false;
    i += utf8CharLength(bytes, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8ToGbk(std::string_view utf8) {
  return encode("GBK", decode("UTF-8", untilZero(utf8), brokenUtf8Length), "?");
}

std::string utf8TextToGbk(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string gbkToUtf8(std::string_view gbk) {
  return encode("UTF-8", decode("GBK", untilZero(gbk), oneByte), "?");
}

std::string textToUtf16(std::string_view text, int codePage) {
  const BrokenLength broken = codePage == kCodePageUtf8 ? brokenUtf8Length : oneByte;
  std::string out =
      encode("UTF-16LE", decode(codePageName(codePage), untilZero(text), broken), std::string_view("?\0", 2));
  out.append(2, '\0');
  return out;
}

std::string utf16ToText(std::string_view utf16le, int codePage) {
  const std::string text =
      encode(codePageName(codePage), decode("UTF-16LE", untilZeroUnit(utf16le), oneUtf16Unit), "?");
  return std::string(untilZero(text));
}
