/*
 * Runs the start-up update check. fetchUpdateAnswer takes the address and key from the settings,
 * fetches the answer and its signature through downloadUpdateText, checks the Ed25519 signature
 * over the raw bytes and only then parses the JSON, converted to GBK. judgeUpdateAnswer turns a
 * parsed answer into a verdict using versionNumbers and compareVersionNumbers. checkForUpdate
 * shows a box for most refused answers. For a newer version it fills the shared update globals and
 * then loads the updater window modally; that window's creation starts the download from those
 * globals, so they must be set first.
 */
#include "tools/update_check.h"

#include <algorithm>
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

// More bytes than a cap fail the transfer: the answer may hold up to 64 KiB, its signature up to 1
// KiB.
constexpr long long kAnswerCap = 64 * 1024;
constexpr long long kSignatureCap = 1024;
// A fixed 15 s deadline for both fetches, instead of the one downloadUpdateText would derive from
// the cap.
constexpr long kAnswerTimeoutMs = 15000;

// Every failure (not https, a status outside 2xx, over the cap, a timeout) gives nullopt, so
// callers cannot tell the reasons apart.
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
  // kSigned is set before parsing because only verified bytes get here; text that is not a JSON
  // object still returns kSigned with valid false, which judgeUpdateAnswer maps to kNoAnswer.
  a.state = UpdateAnswerState::kSigned;
  JsonObject json;
  if (!json.parse(answer) || json.getValueType() != kJsonObject) return a;
  a.valid = true;
  if (json.hasProperty("program")) a.program = json.getValueByPath("program");
  if (json.hasProperty("version")) a.version = json.getValueByPath("version");
  a.url = json.getValueByPath("url");
  a.notes = json.getValueByPath("notes");
  a.sha256 = json.getValueByPath("sha256");
  // A "files" that is not an array, or holds any item that is not an object, clears the whole
  // list, so a partial list never reaches the updater. A missing "files" leaves filesReadable true
  // and the list empty.
  if (json.hasProperty("files")) {
    a.filesReadable = json.getValueType("files") == kJsonArray;
    for (int i = 0; a.filesReadable && i < json.getArrayLength("files"); ++i) {
      const std::string item = "files[" + std::to_string(i) + "]";
      if (json.getValueType(item) != kJsonObject) {
        a.filesReadable = false;
        break;
      }
      a.files.push_back({json.getValueByPath(item + ".name"), json.getValueByPath(item + ".url"),
                         json.getValueByPath(item + ".sha256")});
    }
    if (!a.filesReadable) a.files.clear();
  }
  return a;
}

std::string updateSignatureAddress(std::string_view answerUrl) {
  const size_t scheme = answerUrl.find("://");
  const size_t path = answerUrl.find_first_of("/?#", scheme == std::string_view::npos ? 0 : scheme + 3);
  std::string address(answerUrl);
  // Without a path ".sig" would join the host's name: the path "/" gets it.
  if (path == std::string_view::npos || answerUrl[path] != '/')
    return address.insert(path == std::string_view::npos ? address.size() : path, "/.sig");
  const size_t end = answerUrl.find_first_of("?#", path);
  return address.insert(end == std::string_view::npos ? address.size() : end, ".sig");
}

UpdateAnswer fetchUpdateAnswer() {
  UpdateAnswer result;
  // Without either setting the result stays kNotAsked and nothing is fetched.
  const std::string address = getSetting("update-url", "");
  const std::string keyText = getSetting("update-public-key", "");
  if (address.empty() || keyText.empty()) return result;
  const std::optional<std::string> key = decodeBase64(keyText);
  // The key is checked before any network traffic, so a misconfigured key never triggers a fetch.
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
  // A signature that isn't base64 counts as a bad signature, not as a missing one.
  if (!signature || !verifyEd25519(*key, *answer, *signature)) {
    result.state = UpdateAnswerState::kBadSignature;
    return result;
  }
  // The bytes are converted only after verification, so every string in the result is GBK.
  return parseUpdateAnswer(utf8ToGbk(*answer));
}

// "v7.44" gives 7, 44; "7." and "7.4a" give none because a part must be digits followed by '.' or
// the end; a part of ten or more digits also gives none.
std::optional<std::vector<unsigned>> versionNumbers(std::string_view version) {
  if (!version.empty() && (version.front() == 'V' || version.front() == 'v')) version.remove_prefix(1);
  std::vector<unsigned> numbers;
  size_t at = 0;
  while (true) {
    size_t digits = 0;
    unsigned value = 0;
    for (; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at, ++digits) {
      if (digits == 9) return std::nullopt;  // no part that large is a version
      value = value * 10 + static_cast<unsigned>(version[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    numbers.push_back(value);
    if (at == version.size()) return numbers;
    if (version[at] != '.') return std::nullopt;
    ++at;
  }
}

// Missing parts count as 0: {7,43} against {7,43,0} gives 0, {7,100} against {7,44} gives 1.
int compareVersionNumbers(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

UpdateVerdict judgeUpdateAnswer(const UpdateAnswer& answer, std::string_view runningVersion) {
  // The program name is checked before the version, and kBadFiles is returned only for a newer
  // version, so an unreadable list in an older or equal answer stays silent.
  if (answer.state != UpdateAnswerState::kSigned || !answer.valid) return UpdateVerdict::kNoAnswer;
  if (answer.program != kProgramName) return UpdateVerdict::kOtherProgram;
  const std::optional<std::vector<unsigned>> offered = versionNumbers(answer.version);
  const std::optional<std::vector<unsigned>> running = versionNumbers(runningVersion);
  if (!offered || !running) return UpdateVerdict::kNoVersion;
  const int order = compareVersionNumbers(*offered, *running);
  if (order < 0) return UpdateVerdict::kOlder;
  if (order == 0) return UpdateVerdict::kUpToDate;
  return answer.filesReadable ? UpdateVerdict::kNewer : UpdateVerdict::kBadFiles;
}

bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion) {
  return judgeUpdateAnswer(answer, runningVersion) == UpdateVerdict::kNewer;
}

void checkForUpdate() { checkForUpdate(kProgramVersionText); }

void checkForUpdate(std::string_view runningVersion) {
  const UpdateAnswer answer = fetchUpdateAnswer();
  // kNotAsked, kBadKey and kUnreachable fall through to judgeUpdateAnswer as kNoAnswer and end
  // without a box.
  if (answer.state == UpdateAnswerState::kUnsigned || answer.state == UpdateAnswerState::kBadSignature) {
    gui::platform().dialogs->information(nullptr, kUpdaterMessageTitle,
                                         answer.state == UpdateAnswerState::kUnsigned
                                             ? "取不到升级信息的签名，已忽略这次升级，程序未更新。"
                                             : "升级信息的签名与设置的公钥不符，已忽略这次升级，程序未更新。");
    return;
  }
  switch (judgeUpdateAnswer(answer, runningVersion)) {
    case UpdateVerdict::kNoAnswer:
    case UpdateVerdict::kUpToDate:
      return;
    case UpdateVerdict::kOtherProgram:
      gui::platform().dialogs->information(nullptr, kUpdaterMessageTitle,
                                           "升级信息不是本程序（deskwick）的，已忽略这次升级，程序未更新。");
      return;
    case UpdateVerdict::kNoVersion:
      gui::platform().dialogs->information(nullptr, kUpdaterMessageTitle,
                                           "升级信息没有可用的版本号，已忽略这次升级，程序未更新。");
      return;
    case UpdateVerdict::kBadFiles:
      gui::platform().dialogs->information(nullptr, kUpdaterMessageTitle,
                                           "升级信息的文件清单无法读取，已忽略这次升级，程序未更新。");
      return;
    case UpdateVerdict::kOlder:
      // A replayed old answer: never offered, and nothing the seller could act on.
      std::fprintf(stderr, "deskwick: the update service offers %s, older than the running %s: ignored\n",
                   gbkToUtf8(answer.version).c_str(), gbkToUtf8(runningVersion).c_str());
      return;
    case UpdateVerdict::kNewer:
      break;
  }
  // These globals are what the updater window reads once it is created.
  gUpdateUrl.set(answer.url);
  gUpdateNotes.set(answer.notes);
  gUpdateSha256.set(answer.sha256);
  gUpdateFiles.set(answer.files);
  gui::LoadOptions modal;
  modal.modal = true;
  gui::Window::load(kUpdaterWindowId, modal);
}
