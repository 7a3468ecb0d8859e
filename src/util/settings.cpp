#include "util/settings.h"

#include <charconv>
#include <map>
#include <mutex>

#include "util/encoding.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/text.h"

namespace {

constexpr const char* kSection = "设置";

struct Overrides {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;  // keys in lower case
};

Overrides& overrides() {
  static Overrides* o = new Overrides;
  return *o;
}

// The file as last read, with the stamp it had just before that read: a change during the read
// leaves a stamp that no longer matches, so the next call reads it again.
struct FileCache {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  bool loaded = false;
  SettingsFileInfo info;
  IniDocument document;
  std::uint64_t reads = 0;
};

FileCache& fileCache() {
  static FileCache* c = new FileCache;  // never freed: workers may still read settings at exit
  return *c;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

// Runs `use` on the current file, reading it first when it changed since the last read.
template <class Use>
auto withSettingsFile(Use use) {
  FileCache& c = fileCache();
  const std::string path = settingsFilePath();
  const FileStamp stamp = fileStamp(path);
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.loaded || c.path != path || !(c.stamp == stamp)) {
    const FileContent content = readFileContent(path);
    // UTF-8 when the bytes are valid UTF-8, else GBK as they are; the document holds GBK.
    const std::string_view bytes = withoutByteOrderMark(content.bytes);
    const bool utf8 = isValidUtf8(bytes);
    c.document = IniDocument(utf8 ? utf8ToGbk(bytes) : std::string(bytes));
    c.info.state = content.state == FileState::missing      ? SettingsFileState::missing
                   : content.state == FileState::unreadable ? SettingsFileState::unreadable
                   : c.document.hasSection(kSection)        ? SettingsFileState::read
                                                            : SettingsFileState::noSection;
    c.info.fault = content.fault;
    c.info.readAsGbk = content.state == FileState::read && !utf8;
    c.path = path;
    c.stamp = stamp;
    c.loaded = true;
    ++c.reads;
  }
  return use(c);
}

}  // namespace

std::string settingsFilePath() { return dataFolder() + "/settings.ini"; }

std::string getSetting(std::string_view key, std::string_view fallback) {
  {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    const auto it = o.values.find(toLowerAscii(key));
    if (it != o.values.end()) return it->second;
  }
  std::string value =
      withSettingsFile([&](const FileCache& c) { return c.document.value(kSection, key).value_or(std::string()); });
  return value.empty() ? std::string(fallback) : value;
}

long long getSettingNumber(std::string_view key, long long fallback) {
  const std::string text = trimBlanks(getSetting(key));
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return (text.empty() || ec != std::errc() || end != text.data() + text.size()) ? fallback : value;
}

void overrideSetting(std::string_view key, std::string_view value) {
  Overrides& o = overrides();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.values[toLowerAscii(key)] = std::string(value);
}

void clearSettingOverrides() {
  Overrides& o = overrides();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.values.clear();
}

SettingsFileState settingsFileState() { return settingsFileInfo().state; }

SettingsFileInfo settingsFileInfo() {
  return withSettingsFile([](const FileCache& c) { return c.info; });
}

std::uint64_t settingsFileReads() {
  FileCache& c = fileCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.reads;
}
