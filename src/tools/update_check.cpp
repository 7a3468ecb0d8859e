#include "tools/update_check.h"

#include <cstdio>
#include <optional>

#include "gui/kit.h"
#include "script/json_object.h"
#include "tools/update_download.h"
#include "tools/updater.h"
#include "util/encoding.h"
#include "util/settings.h"
#include "util/signature.h"

namespace {

constexpr long long kAnswerCap = 64 * 1024;
constexpr long long kSignatureCap = 1024;
constexpr long kAnswerTimeoutMs = 15000;

std::optional<std::string> fetchText(const std::string& address, long long cap) {
  UpdateTransferOptions options;
  options.url = address;
  options.maxBytes = cap;
  options.timeoutMs = kAnswerTimeoutMs;
  UpdateTransferResult reply = downloadUpdateText(options);
  if (!reply.ok) return std::nullopt;
  return std::move(reply.body);
}

}  // namespace

UpdateAnswer parseUpdateAnswer(std::string_view answer) {
  UpdateAnswer a;
  a.state = UpdateAnswerState::kSigned;
  JsonObject json;
  if (!json.parse(answer) || json.getValueType() != kJsonObject || !json.hasProperty("version")) return a;
  a.valid = true;
  a.version = json.getValueByPath("version");
  a.url = json.getValueByPath("url");
  a.notes = json.getValueByPath("notes");
  a.sha256 = json.getValueByPath("sha256");
  return a;
}

std::string updateSignatureAddress(std::string_view answerUrl) {
  const size_t scheme = answerUrl.find("://");
  const size_t end = answerUrl.find_first_of("?#", scheme == std::string_view::npos ? 0 : scheme + 3);
  std::string address(answerUrl);
  address.insert(end == std::string_view::npos ? address.size() : end, ".sig");
  return address;
}

UpdateAnswer fetchUpdateAnswer() {
  UpdateAnswer result;
  const std::string address = getSetting("update-url", "");
  const std::string keyText = getSetting("update-public-key", "");
  if (address.empty() || keyText.empty()) return result;
  const std::optional<std::string> key = decodeBase64(keyText);
  if (!key || key->size() != kEd25519PublicKeyBytes) {
    std::fprintf(stderr, "update-public-key is not base64 of a 32-byte Ed25519 public key: no update check\n");
    result.state = UpdateAnswerState::kBadKey;
    return result;
  }
  const std::optional<std::string> answer = fetchText(address, kAnswerCap);
  if (!answer) {
    result.state = UpdateAnswerState::kUnreachable;
    return result;
  }
  const std::optional<std::string> signatureText = fetchText(updateSignatureAddress(address), kSignatureCap);
  if (!signatureText) {
    result.state = UpdateAnswerState::kUnsigned;
    return result;
  }
  // The bytes as they came are what was signed: they are checked before anything reads them.
  const std::optional<std::string> signature = decodeBase64(*signatureText);
  if (!signature || !verifyEd25519(*key, *answer, *signature)) {
    result.state = UpdateAnswerState::kBadSignature;
    return result;
  }
  return parseUpdateAnswer(utf8ToGbk(*answer));
}

bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion) {
  return answer.state == UpdateAnswerState::kSigned && answer.valid && answer.version != runningVersion;
}

void checkForUpdate() { checkForUpdate(kProgramVersionText); }

void checkForUpdate(std::string_view runningVersion) {
  const UpdateAnswer answer = fetchUpdateAnswer();
  if (answer.state == UpdateAnswerState::kUnsigned || answer.state == UpdateAnswerState::kBadSignature) {
    gui::platform().dialogs->information(nullptr, kUpdaterMessageTitle,
                                         answer.state == UpdateAnswerState::kUnsigned
                                             ? "取不到升级信息的签名，已忽略这次升级，程序未更新。"
                                             : "升级信息的签名与设置的公钥不符，已忽略这次升级，程序未更新。");
    return;
  }
  if (!isUpdateOffered(answer, runningVersion)) return;
  gUpdateUrl.set(answer.url);
  gUpdateNotes.set(answer.notes);
  gUpdateSha256.set(answer.sha256);
  gui::LoadOptions modal;
  modal.modal = true;
  gui::Window::load(kUpdaterWindowId, modal);
}
