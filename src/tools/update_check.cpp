#include "tools/update_check.h"

#include "gui/kit.h"
#include "script/json_object.h"
#include "tools/update_download.h"
#include "tools/updater.h"
#include "util/encoding.h"
#include "util/settings.h"

namespace {

constexpr long long kAnswerCap = 64 * 1024;
constexpr long kAnswerTimeoutMs = 15000;

}  // namespace

UpdateAnswer parseUpdateAnswer(std::string_view answer) {
  UpdateAnswer a;
  JsonObject json;
  if (!json.parse(answer) || json.getValueType() != kJsonObject || !json.hasProperty("version")) return a;
  a.valid = true;
  a.version = json.getValueByPath("version");
  a.url = json.getValueByPath("url");
  a.notes = json.getValueByPath("notes");
  a.sha256 = json.getValueByPath("sha256");
  return a;
}

UpdateAnswer fetchUpdateAnswer() {
  const std::string address = getSetting("update-url", "");
  if (address.empty()) return {};
  UpdateTransferOptions options;
  options.url = address;
  options.maxBytes = kAnswerCap;
  options.timeoutMs = kAnswerTimeoutMs;
  const UpdateTransferResult reply = downloadUpdateText(options);
  if (!reply.ok) return {};
  return parseUpdateAnswer(utf8ToGbk(reply.body));
}

bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion) {
  return answer.valid && answer.version != runningVersion;
}

void checkForUpdate() { checkForUpdate(kProgramVersionText); }

void checkForUpdate(std::string_view runningVersion) {
  const UpdateAnswer answer = fetchUpdateAnswer();
  if (!isUpdateOffered(answer, runningVersion)) return;
  gUpdateUrl.set(answer.url);
  gUpdateNotes.set(answer.notes);
  gUpdateSha256.set(answer.sha256);
  gui::LoadOptions modal;
  modal.modal = true;
  gui::Window::load(kUpdaterWindowId, modal);
}
