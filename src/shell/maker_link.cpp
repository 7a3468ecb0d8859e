/*
 * Shows the label only while its setting holds an address; each click rereads the setting and
 * opens it when a URL opener exists.
 */
#include "shell/maker_link.h"

#include "gui/kit.h"
#include "util/settings.h"

void attachMakerLink(gui::Label& label, const char* settingKey) {
  label.setVisible(!getSetting(settingKey).empty());
  label.onClick = [settingKey] {
    const std::string url = getSetting(settingKey);
    if (url.empty()) return;
    if (gui::UrlOpener* opener = gui::platform().urls) opener->open(url);
  };
}
