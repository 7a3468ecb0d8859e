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

// Runs one iconv pass over `in`. At an input it can't take (a broken sequence, or a character the
// target lacks), it appends `replacement` and skips `skip` bytes; an incomplete tail is dropped.
std::string iconvPass(const char* to, const char* from, std::string_view in, std::string_view replacement,
                      size_t skip) {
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
    if (errno != EILSEQ) break;
    out.append(replacement);
    const size_t n = skip < srcLeft ? skip : srcLeft;
    src += n;
    srcLeft -= n;
  }
  return out;
}

// Decoding to UTF-32 first separates broken input (dropped) from characters the target code page
// lacks (which become "?").
std::string decode(const char* from, std::string_view in, size_t unit) {
  return iconvPass("UTF-32LE", from, in, {}, unit);
}

std::string encode(const char* to, const std::string& utf32, std::string_view replacement) {
  return iconvPass(to, "UTF-32LE", utf32, replacement, 4);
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
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead byte: length and the range the second byte must fall in (which rules out overlong
    // forms, surrogates and code points above U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    else return false;
    if (bytes.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

std::string utf8ToGbk(std::string_view utf8) { return encode("GBK", decode("UTF-8", untilZero(utf8), 1), "?"); }

std::string utf8TextToGbk(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string gbkToUtf8(std::string_view gbk) { return encode("UTF-8", decode("GBK", untilZero(gbk), 1), "?"); }

std::string textToUtf16(std::string_view text, int codePage) {
  std::string out =
      encode("UTF-16LE", decode(codePageName(codePage), untilZero(text), 1), std::string_view("?\0", 2));
  out.append(2, '\0');
  return out;
}

std::string utf16ToText(std::string_view utf16le, int codePage) {
  const std::string text = encode(codePageName(codePage), decode("UTF-16LE", untilZeroUnit(utf16le), 2), "?");
  return std::string(untilZero(text));
}
