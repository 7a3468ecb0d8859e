/*
 * Builds the text that tells the seller why no login is possible without a client id, from the
 * state of the settings file, and delivers it. Two paths use it: a login attempt, which shows it
 * in a message box on the spot, and the start, which prints it to stderr and then queues a message
 * box for the window on the GUI thread. The check compares two sources: gClientId, which holds the
 * id the program started with, and the settings file as it reads now.
 */
#include "shell/settings_check.h"

#include <iostream>

#include "gui/platform.h"
#include "gui/ui_thread.h"
#include "marketplace/oauth.h"
#include "util/encoding.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

constexpr const char* kTitle = "设置";
constexpr const char* kWhatToWrite =
    "请在该文件（没有时新建它）的 [设置] 节中写入开放平台应用的 client-id、app-secret 和 redirect-uri（文件可以是 UTF-8 "
    "或 GBK 编码），然后重新启动程序。";

}  // namespace

std::string missingClientIdMessage() {
  // A client id in the settings means there is nothing to report, so every caller treats the empty
  // string as "no message".
  if (!getSetting("client-id").empty()) return {};
  const std::string path = settingsFilePath();
  std::string what;
  const SettingsFileInfo info = settingsFileInfo();
  switch (info.state) {
    case SettingsFileState::missing: what = "没有找到设置文件 " + path + "。"; break;
    case SettingsFileState::unreadable:
      what = "无法读取设置文件 " + path + "（" + fileFaultText(info.fault) + "）。";
      break;
    // readAsGbk separates a file that failed as UTF-8 and also showed no section when read as GBK
    // from a file that simply lacks the section.
    case SettingsFileState::noSection:
      // A file the seller sees a [设置] section in, that one stray byte kept from being UTF-8.
      what = info.readAsGbk ? "设置文件 " + path +
                                  " 不是有效的 UTF-8 文本，按 GBK 读取也没有找到 [设置] 节，其中的设置都没有生效。"
                                  "很可能是文件的编码有误：请用 UTF-8 编码重新保存它。"
                            : "设置文件 " + path + " 中没有 [设置] 节，其中的设置都没有生效。";
      break;
    case SettingsFileState::read: what = "设置文件 " + path + " 的 [设置] 节中没有 client-id。"; break;
  }
  return what + "没有 client-id 无法登录。\r\n\r\n" + kWhatToWrite;
}

bool oauthClientConfigured(gui::Window& window) {
  if (!gClientId.get().empty()) return true;
  std::string message = missingClientIdMessage();
  // The settings now hold an id but the program started without one, so only a restart helps.
  if (message.empty()) message = "设置文件 " + settingsFilePath() + " 中的 client-id 是在程序启动之后写入的。请重新启动程序。";
  // With no dialog service the message is not shown, but the login is still refused.
  if (gui::Dialogs* dialogs = gui::platform().dialogs) dialogs->information(&window, kTitle, message);
  return false;
}

void reportMissingClientId(gui::WindowHandle window) {
  const std::string message = missingClientIdMessage();
  if (message.empty()) return;
  // stderr gets a single line, with the paragraph break turned into a space and the GBK text
  // turned into UTF-8.
  std::cerr << "deskwick: " << gbkToUtf8(replaceText(message, "\r\n\r\n", " ")) << std::endl;
  postToUi([window, message] {
    // The window is found again from its handle when the posted task runs, because it may be gone
    // by then.
    gui::Window* w = gui::findWindow(window);
    if (gui::Dialogs* dialogs = gui::platform().dialogs; w && dialogs) dialogs->information(w, kTitle, message);
  });
}
