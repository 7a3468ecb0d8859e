/*
 * Reads what the tests need out of the fake marketplace's recorded open-API calls and out of the
 * .xlsx files the program writes. The open-API helpers parse each /router body into form fields
 * and filter the calls by their method field. The xlsx reader finds entries through the zip
 * central directory and inflates deflated ones with zlib. It then pulls the first sheet's cells
 * out of its XML with regular expressions, resolving shared-string indexes and XML entities.
 */
#include "list_test_helpers.h"

#include <zlib.h>

#include <cstring>
#include <regex>


// Requests are walked in the fake's recorded order, so calls[0] is the first call of that method.
std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method) {
  std::vector<FormFields> calls;
  for (const RecordedRequest& r : fake.requestsTo("openapi", "/router")) {
    FormFields fields = parseFormText(r.body);
    if (formValue(fields, "method") == method) calls.push_back(std::move(fields));
  }
  return calls;
}

// Returns the first field with this name; a duplicate later in the body is ignored.
std::string formValue(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

std::vector<std::string> formNames(const FormFields& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  return names;
}

namespace {

unsigned readLe(const std::string& b, std::size_t at, int bytes) {
  unsigned v = 0;
  // Builds a little-endian value from the highest byte down. For example, bytes 0x34 0x12 give
  // 0x1234.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::optional<std::string> inflateRaw(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // A negative window size tells zlib the data is raw deflate with no zlib header, which is how
  // zip stores method-8 entries.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH inflates in one call into a buffer of exactly the uncompressed size taken from the
  // directory. Anything short of Z_STREAM_END, such as truncated data or a size too small, gives
  // nothing.
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::string xmlText(std::string t) {
  // &amp; comes last so that text like &amp;lt; becomes &lt; and not <.
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  // After each replacement the search resumes past the inserted text, so a just-inserted & or < is
  // never read again.
  for (const auto& [from, to] : entities)
    for (std::size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += std::strlen(to))
      t.replace(at, std::strlen(from), to);
  return t;
}

}  // namespace

std::optional<std::string> zipEntry(const std::string& zip, const std::string& name) {
  // The end-of-central-directory record, then the central directory's entries.
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  // rfind takes the last end-of-central-directory signature, and that record needs its 22 fixed
  // bytes.
  if (end == std::string::npos || end + 22 > zip.size()) return std::nullopt;
  // Offset 16 of the record holds where the central directory starts, and offset 10 holds the
  // total entry count.
  std::size_t at = readLe(zip, end + 16, 4);
  const unsigned count = readLe(zip, end + 10, 2);
  // Each central entry is 46 fixed bytes followed by its name, extra field and comment. The loop
  // stops early when an entry's fixed part would run past the end.
  for (unsigned i = 0; i < count && at + 46 <= zip.size(); ++i) {
    const unsigned method = readLe(zip, at + 10, 2);
    const unsigned packed = readLe(zip, at + 20, 4), size = readLe(zip, at + 24, 4);
    const unsigned nameLen = readLe(zip, at + 28, 2), extraLen = readLe(zip, at + 30, 2),
                   commentLen = readLe(zip, at + 32, 2);
    const unsigned local = readLe(zip, at + 42, 4);
    if (zip.compare(at + 46, nameLen, name) == 0 && name.size() == nameLen) {
      // The data starts after the local header's 30 fixed bytes plus that header's own name and
      // extra lengths. These are read from the local header, because they can differ from the
      // central entry's.
      const std::size_t data = local + 30 + readLe(zip, local + 26, 2) + readLe(zip, local + 28, 2);
      const std::string_view bytes = std::string_view(zip).substr(data, packed);
      // Method 0 is stored, method 8 is deflated, and any other method gives nothing.
      if (method == 0) return std::string(bytes);
      if (method == 8) return inflateRaw(bytes, size);
      return std::nullopt;
    }
    at += 46 + nameLen + extraLen + commentLen;
  }
  return std::nullopt;
}

std::optional<XlsxSheet> readXlsxSheet(const std::string& zipBytes) {
  const auto sheet = zipEntry(zipBytes, "xl/worksheets/sheet1.xml");
  if (!sheet) return std::nullopt;
  std::vector<std::string> shared;
  if (const auto strings = zipEntry(zipBytes, "xl/sharedStrings.xml")) {
    // A cell of type s holds an index into this list, so order matters. An empty <t/> entry still
    // pushes an empty string, keeping later indexes aligned.
    static const std::regex si(R"(<si>(?:<t[^>]*>([^<]*)</t>|<t/>)</si>)");
    for (auto it = std::sregex_iterator(strings->begin(), strings->end(), si); it != std::sregex_iterator(); ++it)
      shared.push_back(xmlText((*it)[1].str()));
  }
  XlsxSheet result;
  result.stylesXml = zipEntry(zipBytes, "xl/styles.xml").value_or("");
  // A cell matches only with a <v> value or an inline string. Cells without either, such as styled
  // empty ones, get no entry in cells or styles.
  static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"((?: [a-z]+="[^"]*")*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>)re");
  static const std::regex style(R"re( s="([0-9]+)")re"), type(R"re( t="([a-z]+)")re");
  for (auto it = std::sregex_iterator(sheet->begin(), sheet->end(), cell); it != std::sregex_iterator(); ++it) {
    const std::string address = (*it)[1].str(), attributes = (*it)[2].str();
    std::smatch m;
    if (std::regex_search(attributes, m, style)) result.styles[address] = std::stoi(m[1].str());
    const bool isShared = std::regex_search(attributes, m, type) && m[1].str() == "s";
    // Inline strings come first, then shared-string indexes within range. Otherwise the raw value
    // is kept, so a number or an out-of-range index shows as its digits.
    if ((*it)[4].matched)
      result.cells[address] = xmlText((*it)[4].str());
    else if (isShared && std::stoul((*it)[3].str()) < shared.size())
      result.cells[address] = shared[std::stoul((*it)[3].str())];
    else
      result.cells[address] = (*it)[3].str();
  }
  return result;
}
