#include "marketplace/saved_login.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "marketplace/panel_readers.h"
#include "marketplace/secret_store.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/random.h"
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

// A secret the Secret Service holds is written to the file as this marker (never a scrambled
// value, which is hex digits and a tag); the file's kSaveIdKey names the save it belongs to.
constexpr std::string_view kInServiceMarker = "keyring";
constexpr std::string_view kSaveIdKey = "secret-save";

// One save at a time in this process; the lock file keeps saves of other copies of the program out.
// Loads take no lock: the file is replaced whole, so one read sees one save.
std::mutex& saveMutex() {
  static std::mutex m;
  return m;
}

// Longer than any save takes, also one that waits on the keyring.
constexpr std::chrono::seconds kOtherCopyWait{30};

// How many times at most a load reads the file while secrets it names go missing meanwhile.
constexpr int kLoadAttempts = 10;

std::string lockFilePath() { return dataFolder() + "/deskwick_config.lock"; }

std::string newSaveId() { return randomHex(16); }

// One value of a file snapshot. What the file says wins: a value marked as held by the service is
// looked up there, anything else is the file's own (an empty value is empty, never the service's).
// `notFound` is set when the service answered without the marked value.
std::string loadValue(const IniDocument& file, const SavedValue& value, const std::string& saveId, bool useService,
                      const std::string& keyText, bool& notFound) {
  const std::string stored = file.value(kSection, value.key).value_or(std::string());
  if (stored != kInServiceMarker) return unscrambleText(stored, keyText);
  if (!useService || saveId.empty() || value.secretName.empty()) return {};
  std::optional<std::string> secret = lookupSecret(value.secretName, saveId);
  if (!secret) notFound = true;
  return secret.value_or(std::string());
}

// Fills `login` and the saved globals from the file; the keyring is only read, never changed.
void loadSavedLogin(SavedLogin& login) {
  const std::string path = savedLoginPath();
  const bool useService = secretServiceAvailable();
  const std::string keyText = scramblerKeyText();
  FileContent content = readFileContent(path);
  std::string values[5];
  for (int attempt = 1;; ++attempt) {
    const IniDocument document(content.bytes);
    const std::string saveId = document.value(kSection, kSaveIdKey).value_or(std::string());
    bool notFound = false;
    int i = 0;
    for (const SavedValue* value : {&kUserKey, &kPasswordKey, &kOpenIdKey, &kAccessTokenKey, &kCookiesKey})
      values[i++] = loadValue(document, *value, saveId, useService, keyText, notFound);
    if (!notFound || attempt == kLoadAttempts) break;
    // A save of another copy removes the secrets of the save before it only after its own file is
    // in place: when the file is still the one read, the secret is really gone.
    FileContent again = readFileContent(path);
    if (again.state == content.state && again.bytes == content.bytes) break;
    content = std::move(again);
  }
  login.userName = values[0];
  login.password = values[1];
  gSavedOpenId.set(values[2]);
  gSavedAccessToken.set(values[3]);
  gSessionCookies.set(values[4]);
}

// What the seller is told of a save that did not happen, and why (GBK); also on stderr.
std::string notSaved(const std::string& why) {
  const std::string message = "登录信息未保存（" + why + "），下次启动请重新登录。";
  std::cerr << "deskwick: " << gbkToUtf8(message) << std::endl;
  return message;
}

}  // namespace

SavedLoginValues savedLoginValuesNow(const SavedLogin& login) {
  return {login, gSavedOpenId.get(), gSavedAccessToken.get(), gSessionCookies.get()};
}

std::string saveSavedLogin(const SavedLoginValues& values) {
  std::lock_guard<std::mutex> lock(saveMutex());
  const std::string path = savedLoginPath();
  auto fileLock = lockPath(path);
  ensureDirectory(dataFolder());
  // Never without the lock: two copies saving at once would each remove the other's secrets.
  const FileLock otherCopies(lockFilePath(), kOtherCopyWait);
  if (!otherCopies.held())
    return notSaved(otherCopies.opened() ? "另一个运行中的助手正在保存" : "锁文件 deskwick_config.lock 无法使用");
  const bool useService = secretServiceAvailable();
  const std::string keyText = scramblerKeyText();
  const FileContent content = readFileContent(path);
  // A file that is there but can't be read is left alone rather than replaced.
  if (content.state == FileState::unreadable) return notSaved("deskwick_config " + fileFaultText(content.fault));
  IniDocument document(content.bytes);
  const std::string saveId = useService ? newSaveId() : std::string();
  bool anyInService = false;
  auto put = [&](const SavedValue& value, const std::string& text) {
    const bool inService =
        useService && !text.empty() && !value.secretName.empty() && storeSecret(value.secretName, saveId, text);
    anyInService = anyInService || inService;
    document.setValue(kSection, value.key, inService ? std::string(kInServiceMarker) : scrambleText(text, keyText));
  };
  put(kUserKey, values.login.userName);
  put(kPasswordKey, values.login.rememberPassword ? values.login.password : std::string());
  put(kOpenIdKey, values.openId);
  put(kAccessTokenKey, values.accessToken);
  put(kCookiesKey, values.sessionCookies);
  if (anyInService) document.setValue(kSection, kSaveIdKey, saveId);
  else document.removeKey(kSection, kSaveIdKey);
  // The whole file is rewritten at once, so a crash never leaves half a saved login. The service's
  // secrets of other saves go only once the file read back is the one written, and only under the
  // lock: no other save is under way, so no file names them then. After a failed write they stay
  // (the old file may still name them) until a later save.
  const std::string text = document.text();
  FileFault fault;
  if (!writeWholeFile(path, text, 0600, &fault)) return notSaved("deskwick_config " + fileFaultText(fault));
  if (!useService) return {};
  const FileContent written = readFileContent(path);
  if (written.state == FileState::read && written.bytes == text) removeSecretsExcept(anyInService ? saveId : "");
  return {};
}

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
  if (mode == 0) loadSavedLogin(login);
  if (mode == 1) saveSavedLogin(savedLoginValuesNow(login));
}

ReadStatus checkSavedSession() {
  const ReadStatus profile = gWebClient.loadUserProfile();
  if (profile != ReadStatus::ok) return profile;
  if (gUserProfile.get().userId.empty()) return ReadStatus::refused;
  const MarketplaceAnswer wallet = readWalletBalance();
  if (!wallet.ok()) return wallet.status;
  return wallet.text.empty() ? ReadStatus::refused : ReadStatus::ok;
}
