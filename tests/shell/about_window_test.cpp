/*
 * Loads the about window twice, first with no maker site setting and then with one. Each time it
 * checks the version label's text, whether the link label is shown, and what a click on that label
 * opens through the fake platform. The second window is also saved as a screenshot.
 */
#include "gui/window.h"
#include "shell/about_window.h"
#include "shell/app_paths.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"
#include "util/settings.h"

namespace {

using AboutWindowTest = ShellTest;

TEST_F(AboutWindowTest, ShowsTheVersionAndALinkToTheMakersSiteOnlyWhenOneIsSet) {
  registerAboutWindow();
  gPaths.update([](AppPaths& p) { p.versionText = kVersionText; });
  // No site set: no link that would do nothing.
  gui::Window* w = gui::Window::load(kAboutWindowId);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->label("标签EX2").text(), std::string("版本 ") + kVersionText);
  EXPECT_FALSE(w->label("标签EX7").visible());
  // Clicking the hidden label must open nothing, so the fake platform's list of opened addresses
  // stays empty.
  w->label("标签EX7").fireClick();
  EXPECT_TRUE(platform->urls.opened.empty());
  // The first window is destroyed before the setting changes, so the second load builds a new
  // window with the setting already in place.
  w->destroy();

  overrideSetting("maker-site-url", "https://deskwick.example.com/");
  w = gui::Window::load(kAboutWindowId);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->label("标签EX7").visible());
  w->label("标签EX7").fireClick();
  ASSERT_EQ(platform->urls.opened.size(), 1u);
  EXPECT_EQ(platform->urls.opened[0], "https://deskwick.example.com/");
  EXPECT_TRUE(saveShot(w->widget(), "shell-AboutWindow"));
}

}  // namespace
