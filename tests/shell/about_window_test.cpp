#include "gui/window.h"
#include "shell/about_window.h"
#include "shell/app_paths.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"
#include "util/settings.h"

namespace {

using AboutWindowTest = ShellTest;

TEST_F(AboutWindowTest, ShowsTheVersionAndOpensTheMakersSiteOnlyWhenOneIsSet) {
  registerAboutWindow();
  gPaths.update([](AppPaths& p) { p.versionText = kVersionText; });
  gui::Window* w = gui::Window::load(kAboutWindowId);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->label("标签EX2").text(), std::string("版本 ") + kVersionText);

  w->label("标签EX7").fireClick();
  EXPECT_TRUE(platform->urls.opened.empty());

  overrideSetting("maker-site-url", "https://deskwick.example.com/");
  w->label("标签EX7").fireClick();
  ASSERT_EQ(platform->urls.opened.size(), 1u);
  EXPECT_EQ(platform->urls.opened[0], "https://deskwick.example.com/");
  EXPECT_TRUE(saveShot(w->widget(), "shell-AboutWindow"));
}

}  // namespace
