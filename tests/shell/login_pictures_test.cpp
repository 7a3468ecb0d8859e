#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "gui/window.h"
#include "shell/login_window.h"
#include "shell_fixture_helpers.h"

// The login window's decoration boxes show pictures, not empty boxes.
namespace {

using LoginPicturesTest = ShellTest;

TEST_F(LoginPicturesTest, DecorationBoxesShowDrawnPictures) {
  gui::Window* login = gui::Window::load(kLoginWindowId);
  ASSERT_NE(login, nullptr);
  for (const char* name : {"图片框EX2", "图片框EX3"}) {
    SCOPED_TRACE(name);
    gui::Picture& box = login->picture(name);
    ASSERT_TRUE(box.hasPicture());
    const QImage picture = box.image();
    EXPECT_EQ(picture.size(), QSize(box.width(), box.height())) << "drawn for its box, not scaled";
    // A picture, not a filled box: many colours, no transparent hole.
    std::set<QRgb> colours;
    bool opaque = true;
    for (int y = 0; y < picture.height(); y += 2)
      for (int x = 0; x < picture.width(); x += 2) {
        colours.insert(picture.pixel(x, y));
        opaque = opaque && qAlpha(picture.pixel(x, y)) == 255;
      }
    EXPECT_GT(colours.size(), 50u);
    EXPECT_TRUE(opaque);
  }
}

}  // namespace
