/*
 * Parses INI text into a vector of lines, each kept byte for byte without its line break, and
 * edits that vector so untouched lines come back unchanged. Lookups go through findSection, which
 * gives the header and body of the first matching section, and then through findKey within that
 * body. setValue, removeKey and removeSection change lines_, and text() joins the lines again with
 * the file's own line break. The file functions build a fresh IniDocument per call, and every
 * change passes through changeIniFile, which reads, edits and saves under the path's lock.
 */
#include "util/ini.h"

#include <utility>

#include "util/files.h"
#include "util/text.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The name of a section header line, or nothing for another line.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trimSpaces(line);
  // Text after the closing bracket is ignored, and a header without one runs to the line's end: "[
  // Net ]x" and "[Net" both name Net.
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  return trimSpaces(close == std::string_view::npos ? line : line.substr(0, close));
}

// The key name of a "key=value" line, or nothing for a comment or a line without "=".
std::optional<std::string_view> keyName(std::string_view line) {
  const std::string_view t = trimSpaces(line);
  // A trimmed line starting with ";" is a comment and one starting with "[" is a header, so
  // neither yields a key even when it holds "=".
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The key is the text before the first "=", so any later "=" belongs to the value.
  return trimSpaces(line.substr(0, eq));
}

std::string valueOf(std::string_view line) {
  std::string_view v = trimSpaces(line.substr(line.find('=') + 1));
  // One pair is removed only when both ends carry the same quote: ` "a b" ` reads as a b, and a
  // lone `"` stays.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::string keyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  for (char c : value) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
  if (text.empty()) return;
  const size_t firstBreak = text.find('\n');
  // A first line ending in CR, or text without any LF, picks CR LF; other text keeps LF. The
  // firstBreak > 0 test stops a leading LF from reading before the text.
  newline_ = (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') ||
                     firstBreak == std::string_view::npos
                 ? "\r\n"
                 : "\n";
  endsWithNewline_ = text.back() == '\n';
  size_t pos = 0;
  // A final LF ends the loop with pos at the text's size, so no empty last line is added;
  // endsWithNewline_ puts that break back in text(). "a\nb\n" gives the lines a and b.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    pos = end + 1;
  }
}

std::optional<IniDocument::Range> IniDocument::findSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = sectionName(lines_[i]);
    if (!name || !equalsIgnoreCase(*name, section)) continue;
    // The body runs to the next header line or the end, so blank lines and comments before the
    // next header belong to this section.
    size_t end = i + 1;
    while (end < lines_.size() && !sectionName(lines_[end])) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const Range& range, std::string_view key) const {
  for (size_t i = range.begin; i < range.end; ++i) {
    const auto name = keyName(lines_[i]);
    if (name && equalsIgnoreCase(*name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
  const auto range = findSection(section);
  if (!range) return std::nullopt;
  const auto at = findKey(*range, key);
  if (!at) return std::nullopt;
  return valueOf(lines_[*at]);
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string line = keyLine(trimSpaces(key), value);
  const auto range = findSection(section);
  if (!range) {
    // A missing section is appended after one blank line, unless the text is empty or already ends
    // with a blank line.
    if (!lines_.empty() && !trimSpaces(lines_.back()).empty()) lines_.emplace_back();
    std::string header = "[";
    header.append(trimSpaces(section));
    header += ']';
    lines_.push_back(std::move(header));
    lines_.push_back(line);
    endsWithNewline_ = true;
    return;
  }
  if (const auto at = findKey(*range, key)) {
    // The key's whole line is replaced, so any spacing or quotes it had are not kept.
    lines_[*at] = line;
    return;
  }
  // After the section's last non-empty line, so blank lines before the next section stay there.
  size_t insertAt = range->end;
  while (insertAt > range->begin && trimSpaces(lines_[insertAt - 1]).empty()) --insertAt;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
  // The inserted line is now the text's last, so a line break is written after it even when the
  // file ended without one.
  if (insertAt == lines_.size() - 1) endsWithNewline_ = true;
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
  const auto range = findSection(section);
  if (!range) return false;
  const auto at = findKey(*range, key);
  if (!at) return false;
  // Only the first key of that name is removed; a false result makes changeIniFile skip the write.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

bool IniDocument::removeSection(std::string_view section) {
  const auto range = findSection(section);
  if (!range) return false;
  // Erases from the header to the body's end, including blank lines and comments before the next
  // section; later sections of the same name stay.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  return true;
}

std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> names;
  for (const auto& line : lines_)
    if (const auto name = sectionName(line)) names.emplace_back(*name);
  return names;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> names;
  const auto range = findSection(section);
  if (!range) return names;
  for (size_t i = range->begin; i < range->end; ++i)
    if (const auto name = keyName(lines_[i])) names.emplace_back(*name);
  return names;
}

std::string IniDocument::text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || endsWithNewline_) out += newline_;
  }
  return out;
}

std::string readIniValue(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view fallback) {
  const IniDocument doc(readWholeFile(path));
  return doc.value(section, key).value_or(std::string(fallback));
}

namespace {

template <class Change>
bool changeIniFile(std::string_view path, std::optional<mode_t> mode, FileFault* fault, Change change) {
  // The lock stays held through both the read and the write, so the read-modify-write runs as one
  // step for other callers taking the same lock.
  auto lock = lockPath(path);
  const FileContent content = readFileContent(path);
  // A file that is there but can't be read must not be replaced by the one changed key.
  if (content.state == FileState::unreadable) {
    if (fault) *fault = content.fault;
    return false;
  }
  IniDocument doc(content.bytes);
  // A change that finds nothing to do returns false without writing and without setting fault.
  if (!change(doc)) return false;
  return writeWholeFile(path, doc.text(), mode, fault);
}

}  // namespace

bool writeIniValue(std::string_view path, std::string_view section, std::string_view key, std::string_view value,
                   std::optional<mode_t> mode, FileFault* fault) {
  return changeIniFile(path, mode, fault, [&](IniDocument& doc) {
    doc.setValue(section, key, value);
    return true;
  });
}

bool writeIniValues(std::string_view path, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& keysAndValues, FileFault* fault) {
  return changeIniFile(path, std::nullopt, fault, [&](IniDocument& doc) {
    // A key repeated in the list ends with its last value, and all keys go out in one write.
    for (const auto& [key, value] : keysAndValues) doc.setValue(section, key, value);
    return true;
  });
}

bool deleteIniKey(std::string_view path, std::string_view section, std::string_view key) {
  return changeIniFile(path, std::nullopt, nullptr, [&](IniDocument& doc) { return doc.removeKey(section, key); });
}

bool deleteIniSection(std::string_view path, std::string_view section) {
  return changeIniFile(path, std::nullopt, nullptr, [&](IniDocument& doc) { return doc.removeSection(section); });
}

std::vector<std::string> readIniSections(std::string_view path) { return IniDocument(readWholeFile(path)).sections(); }

std::vector<std::string> readIniKeys(std::string_view path, std::string_view section) {
  return IniDocument(readWholeFile(path)).keys(section);
}
