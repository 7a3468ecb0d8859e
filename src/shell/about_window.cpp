/*
 * Registers the about window: once created, it shows the version from gPaths (kVersionText while
 * that is empty) in one label and centres itself. Another label gets the maker link.
 */
#include "shell/about_window.h"

#include "gui/kit.h"
#include "shell/app_paths.h"
#include "shell/maker_link.h"

namespace {

void setUpAboutWindow(gui::Window& w) {
  w.onCreated = [&w] {
    const std::string version = gPaths.get().versionText;
    w.label("标签EX2").setText("版本 " + (version.empty() ? std::string(kVersionText) : version));
    w.centre();
  };
  attachMakerLink(w.label("标签EX7"), "maker-site-url");
}

}  // namespace

void registerAboutWindow() { gui::registerWindowClass(kAboutWindowId, setUpAboutWindow); }
