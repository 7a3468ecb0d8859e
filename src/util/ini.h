#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "util/files.h"

// INI files with the Windows profile-file rules, over GBK bytes: section and key names compared
// without regard to ASCII case, values of any length, read back without their surrounding blanks
// and one pair of surrounding quotes, and every other line of the file (comments, unknown keys,
// other sections) kept as it was when a key is written. The first of two sections or keys of the
// same name is the one read and written.

// The text of one INI file, read and edited in memory.
class IniDocument {
 public:
  explicit IniDocument(std::string_view text = {});

  // The value of a key, or nothing when the section or key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Sets a key, adding it at the end of its section, or the section at the end of the text.
  // Line breaks inside a value become blanks: a value can't add lines to the file.
  void setValue(std::string_view section, std::string_view key, std::string_view value);
  bool removeKey(std::string_view section, std::string_view key);
  bool removeSection(std::string_view section);
  bool hasSection(std::string_view section) const { return findSection(section).has_value(); }
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // The whole text, lines ending as they ended in the file (CR LF for a new file).
  std::string text() const;

 private:
  struct Range {
    size_t header, begin, end;  // header line, first and one-past-last line of its body
  };
  std::optional<Range> findSection(std::string_view section) const;
  std::optional<size_t> findKey(const Range& range, std::string_view key) const;

  std::vector<std::string> lines_;
  std::string newline_ = "\r\n";
  bool endsWithNewline_ = true;
};

// A key of a file; `fallback` when the file, the section or the key is missing.
std::string readIniValue(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view fallback = {});
// Writes a key, keeping the rest of the file; the file is created when missing. The change is made
// under the file's process-wide lock and saved whole (temporary file, then rename). Without `mode`
// an existing file keeps its mode. A file that is there but unreadable (readFileContent) is left
// alone and the change fails; an unreadable file reads as empty. On failure `fault`, when given,
// says why: how the read failed, or the write's fault.
bool writeIniValue(std::string_view path, std::string_view section, std::string_view key, std::string_view value,
                   std::optional<mode_t> mode = std::nullopt, FileFault* fault = nullptr);
// writeIniValue for several keys of one section in one change: all of them are saved, or none.
bool writeIniValues(std::string_view path, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& keysAndValues, FileFault* fault = nullptr);
bool deleteIniKey(std::string_view path, std::string_view section, std::string_view key);
bool deleteIniSection(std::string_view path, std::string_view section);
std::vector<std::string> readIniSections(std::string_view path);
std::vector<std::string> readIniKeys(std::string_view path, std::string_view section);
