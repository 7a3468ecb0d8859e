#include "util/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Runs one iconv pass over `in`. At an input it can't take (a broken sequence, or a character the
// target lacks), it appends `replacement` and skips `skip` bytes; an incomplete tail is dropped.
std::string iconvPass(const char* to, const char* from, std::string_view in, std::string_view replacement,
                      size_t skip) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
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
  iconv_close(cd);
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
