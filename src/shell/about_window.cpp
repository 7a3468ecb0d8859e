#include "shell/about_window.h"

#include "gui/kit.h"
#include "shell/app_paths.h"
#include "util/settings.h"

namespace {

void setUpAboutWindow(gui::Window& w) {
  w.onCreated = [&w] {
    const std::string version = gPaths.get().versionText;
    w.label("标签EX2").setText("版本 " + (version.empty() ? std::string(kVersionText) : version));
    w.centre();
  };
  w.label("标签EX7").onClick = [] {
    const std::string url = getSetting("maker-site-url");
    if (url.empty()) return;
    if (gui::UrlOpener* opener = gui::platform().urls) opener->open(url);
  };
}

}  // namespace

void registerAboutWindow() { gui::registerWindowClass(kAboutWindowId, setUpAboutWindow); }
