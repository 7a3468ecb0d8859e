#include "marketplace/saved_login.h"

#include <climits>
#include <cstdlib>
#include <mutex>

#include "marketplace/panel_readers.h"
#include "marketplace/secret_store.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"
#include "util/text.h"

SharedText gSavedOpenId;
SharedText gSavedAccessToken;

namespace {

constexpr std::string_view kSection = "登录";
constexpr std::size_t kTagLength = 9;

// The five values of the file, in the order they are read and written. `secretName` names the
// Secret Service item of the values that are secrets.
struct SavedValue {
  std::string_view key;
  std::string_view secretName;
};
constexpr SavedValue kUserKey{"用户", ""};
constexpr SavedValue kPasswordKey{"密码", "password"};
constexpr SavedValue kOpenIdKey{"openid", ""};
constexpr SavedValue kAccessTokenKey{"accesstoken", "accesstoken"};
constexpr SavedValue kCookiesKey{"提交cookies_w", "cookies"};

// One load or save at a time: the file is written whole and must not interleave.
std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

std::string loadValue(const std::string& path, const SavedValue& value, bool useService) {
  // A value in the file was saved while no service took it, so it is newer than anything the
  // service may still hold; the file keeps an empty value for what went to the service.
  const std::string stored = unscrambleText(readIniValue(path, kSection, value.key, ""), scramblerKeyText());
  if (!stored.empty() || !useService || value.secretName.empty()) return stored;
  return lookupSecret(value.secretName).value_or(std::string());
}

}  // namespace

std::string scramblerKeyText() { return getSetting("scrambler-key", "DwKeepSafe"); }

std::uint8_t scramblerXorByte() {
  const std::string text = getSetting("scrambler-xor", "0x5A");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || value < 0 || value > 255) return 0x5A;
  return static_cast<std::uint8_t>(value);
}

std::string scramblerTag(std::string_view keyText) {
  const std::string digest = md5Hex(keyText);
  if (digest.size() < 11) return {};
  return toUpperAscii(digest.substr(2, kTagLength));
}

std::string scrambleText(std::string_view text, std::string_view keyText) {
  const std::uint8_t x = scramblerXorByte();
  std::string bytes(text);
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ x);
  return bytesToHex(bytes) + scramblerTag(keyText);
}

std::string unscrambleText(std::string_view scrambled, std::string_view keyText) {
  const std::size_t tagLength = kTagLength;
  const std::size_t cut = scrambled.size() > tagLength ? scrambled.size() - tagLength : 0;
  if (scrambled.substr(cut) != scramblerTag(keyText)) return {};
  std::string bytes = hexToBytes(scrambled.substr(0, cut));
  const std::uint8_t x = scramblerXorByte();
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ x);
  // A text ends at its first zero byte.
  const std::size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

long long hexToNumber(std::string_view text) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  long long value = 0;
  for (char c : toUpperAscii(text)) {
    const std::size_t at = kDigits.find(c);
    const long long d = at == std::string_view::npos ? -1 : static_cast<long long>(at) + 1;
    // Past the range the magnitude only grows with each further character: the result stops at
    // the end of the range on its side.
    long long next = 0;
    if (__builtin_mul_overflow(value, 16, &next) || __builtin_add_overflow(next, d - 1, &next))
      return value < 0 ? LLONG_MIN : LLONG_MAX;
    value = next;
  }
  return value;
}

std::string hexToBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2 + 1);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes += static_cast<char>(static_cast<unsigned char>(hexToNumber(text.substr(i, 2)) & 0xFF));
  }
  return bytes;
}

std::string byteToHex(unsigned char byte) {
  std::string text;
  appendHexByte(text, byte);
  return text;
}

std::string bytesToHex(std::string_view bytes) { return toHexText(bytes); }

std::string savedLoginPath() { return documentsFolder() + "/deskwick_config"; }

void syncSavedLogin(int mode, SavedLogin& login) {
  if (mode != 0 && mode != 1) return;
  std::lock_guard<std::mutex> lock(fileMutex());
  const std::string path = savedLoginPath();
  const bool useService = secretServiceAvailable();
  const std::string keyText = scramblerKeyText();

  if (mode == 0) {
    login.userName = loadValue(path, kUserKey, useService);
    login.password = loadValue(path, kPasswordKey, useService);
    gSavedOpenId.set(loadValue(path, kOpenIdKey, useService));
    gSavedAccessToken.set(loadValue(path, kAccessTokenKey, useService));
    gSessionCookies.set(loadValue(path, kCookiesKey, useService));
    return;
  }

  // The whole file is rewritten at once, so a crash never leaves half a saved login.
  auto fileLock = lockPath(path);
  IniDocument document(readWholeFile(path));
  auto put = [&](const SavedValue& value, const std::string& text) {
    const bool inService = useService && !value.secretName.empty() && storeSecret(value.secretName, text);
    // With the Secret Service holding the value, the file keeps an empty scrambled one.
    document.setValue(kSection, value.key, scrambleText(inService ? std::string() : text, keyText));
  };
  put(kUserKey, login.userName);
  if (login.rememberPassword) {
    put(kPasswordKey, login.password);
  } else {
    if (useService) clearSecret(kPasswordKey.secretName);
    document.setValue(kSection, kPasswordKey.key, scrambleText("", keyText));
  }
  put(kOpenIdKey, gSavedOpenId.get());
  put(kAccessTokenKey, gSavedAccessToken.get());
  put(kCookiesKey, gSessionCookies.get());
  ensureDirectory(documentsFolder());
  writeWholeFile(path, document.text(), 0600);
}

bool checkSavedSession() {
  gWebClient.loadUserProfile();
  if (gUserProfile.get().userId.empty()) return false;
  return !readWalletBalance().empty();
}
