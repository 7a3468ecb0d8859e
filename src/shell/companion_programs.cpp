/*
 * Tells the seller when a companion program is missing or of another version.
 * checkCompanionPrograms installs tellSeller as the companion report before starting the sound
 * player's check. tellSeller then writes the message to stderr and shows it in a box owned by the
 * login window, or by the main panel if the login window is gone.
 */
#include "shell/companion_programs.h"

#include <iostream>

#include "gui/platform.h"
#include "gui/window.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "util/encoding.h"
#include "util/text.h"

namespace {

void tellSeller(gui::Companion which, gui::CompanionProblem problem) {
  const std::string message = companionProblemMessage(which, problem);
  // The message keeps its GBK text and \r\n breaks for the box; stderr gets it on one line,
  // converted to UTF-8.
  std::cerr << "deskwick: " << gbkToUtf8(replaceText(message, "\r\n", " ")) << std::endl;
  gui::Window* owner = gui::findWindowById(kLoginWindowId);
  if (!owner) owner = gui::findWindowById(kMainPanelId);
  if (gui::Dialogs* dialogs = gui::platform().dialogs) dialogs->information(owner, "Deskwick", message);
}

}  // namespace

std::string companionProblemMessage(gui::Companion which, gui::CompanionProblem problem) {
  const bool missing = problem == gui::CompanionProblem::missing;
  if (which == gui::Companion::browserHelper)
    return missing ? "快捷登录组件 deskwick-browser 缺失，快捷登录无法使用。\r\n请重新安装本程序。"
                   : "快捷登录组件 deskwick-browser 与本程序的版本不符。\r\n请重新安装本程序。";
  return missing ? "提示音组件 deskwick-sound 缺失，程序不会播放提示音。\r\n请重新安装本程序。"
                 : "提示音组件 deskwick-sound 与本程序的版本不符，程序不会播放提示音。\r\n请重新安装本程序。";
}

void checkCompanionPrograms() {
  // The report goes in first, so a problem the check finds already has somewhere to go.
  gui::setCompanionReport(tellSeller);
  if (gui::SoundPlayer* sound = gui::platform().sound) sound->check();
}
