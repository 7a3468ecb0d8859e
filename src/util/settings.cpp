#include "util/settings.h"

#include <charconv>
#include <map>
#include <mutex>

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

}  // namespace

std::string settingsFilePath() { return dataFolder() + "/settings.ini"; }

std::string getSetting(std::string_view key, std::string_view fallback) {
  {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    const auto it = o.values.find(toLowerAscii(key));
    if (it != o.values.end()) return it->second;
  }
  std::string value = readIniValue(settingsFilePath(), kSection, key);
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
