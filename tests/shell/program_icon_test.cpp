#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/program_icon.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// The program's icon: drawn for each tray size, used for the tray and for the windows.
namespace {

// Counts the opaque pixels of a picture that are near white, near the orange and near the blue.
struct Colours {
  int white = 0, orange = 0, blue = 0, clear = 0;
};
Colours countColours(const QImage& picture) {
  Colours c;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.alpha() < 40) {
        ++c.clear;
      } else if (p.red() > 230 && p.green() > 230 && p.blue() > 230) {
        ++c.white;
      } else if (p.red() > 220 && p.green() > 100 && p.green() < 170 && p.blue() < 60) {
        ++c.orange;
      } else if (p.blue() > 150 && p.red() < 90) {
        ++c.blue;
      }
    }
  return c;
}

TEST(ProgramIcon, EachTraySizeIsDrawnForItsOwnPixelsAndShowsItsParts) {
  for (int size : {16, 22, 32}) {
    SCOPED_TRACE(size);
    const QImage icon = programIconPicture(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    const Colours c = countColours(icon);
    const int area = size * size;
    // A bubble, an alert dot and the square around them, each large enough to be seen, and
    // rounded corners instead of a plain square.
    EXPECT_GE(c.white, area / 6);
    EXPECT_GE(c.orange, area / 25);
    EXPECT_GE(c.blue, area / 4);
    EXPECT_GE(c.clear, 2);
    // Drawn for the size, not a larger picture scaled down (which blurs the dots into grey).
    const QImage scaled = programIconPicture(128).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_GT(countColours(icon).white + countColours(icon).blue,
              countColours(scaled).white + countColours(scaled).blue);
  }
  const QList<QSize> sizes = programIcon().availableSizes();
  for (int size : {16, 22, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// The tray icon is the program's icon, and so is every window's.
class ProgramIconInUse : public ShellTest {};

TEST_F(ProgramIconInUse, TrayAndWindowsCarryIt) {
  signIn();
  openMainPanel();
  ASSERT_NE(gui::findWindowById(kMainPanelId), nullptr);
  ASSERT_TRUE(platform->tray.installed());
  for (int size : {16, 22, 32})
    EXPECT_EQ(platform->tray.icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
              programIconPicture(size).convertToFormat(QImage::Format_ARGB32))
        << size;
  EXPECT_EQ(QApplication::windowIcon().cacheKey(), gui::findWindowById(kMainPanelId)->widget()->windowIcon().cacheKey());
  EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
}

// A picture of the icon at each size on a light and a dark panel, and the tray sizes enlarged.
class IconSheet : public QWidget {
 public:
  IconSheet() { setFixedSize(560, 330); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, width(), 90, QColor(0xF0, 0xF0, 0xF0));
    p.fillRect(0, 90, width(), 90, QColor(0x20, 0x20, 0x20));
    int x = 10;
    for (int size : {16, 22, 24, 32, 48, 64}) {
      p.drawImage(x, 10, programIconPicture(size));
      p.drawImage(x, 100, programIconPicture(size));
      x += size + 16;
    }
    x = 10;
    for (int size : {16, 22, 32}) {
      const QImage big = programIconPicture(size).scaled(size * 4, size * 4);
      p.drawImage(x, 190, big);
      x += size * 4 + 20;
    }
  }
};

TEST(ProgramIcon, Picture) {
  IconSheet sheet;
  EXPECT_TRUE(saveShot(&sheet, "shell-ProgramIcon"));
}

}  // namespace
