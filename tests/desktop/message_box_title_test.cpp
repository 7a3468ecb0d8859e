#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "desktop_windows.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "support/shots.h"
#include "util/encoding.h"

// The program's message boxes under a real window manager: openbox draws each box's title in its
// own title bar, beside the window's icon and its buttons, and cuts a title that has no room there
// ("···" for 提示 over a short message).
namespace {

// The title bar the window manager drew above a shown window, where its frame extents
// (_NET_FRAME_EXTENTS: left, right, top, bottom) say; null while it has none.
QImage titleBar(QWidget* window) {
  const QString extents = QString::fromUtf8(
      runProgram({"xprop", "-id", std::to_string(window->winId()), "_NET_FRAME_EXTENTS"}));
  const QStringList sides = extents.mid(extents.indexOf(u'=') + 1).split(u',');
  if (!extents.contains(u'=') || sides.size() != 4) return {};
  const int left = sides[0].trimmed().toInt(), right = sides[1].trimmed().toInt(), top = sides[2].trimmed().toInt();
  const XWindow inner = xwindow(window->winId());
  if (top < 10 || !inner.viewable) return {};
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, inner.geometry.x() - left, inner.geometry.y() - top, inner.geometry.width() + left + right, top)
      .toImage();
}

// How wide the window manager draws the window's title. Its title bar shades each column alike
// but for the border, the window's icon, the title and the three buttons: the title is what lies
// between the icon and the buttons, from the first column that differs from the bar to the last.
int drawnTitleWidth(QWidget* window) {
  const QImage bar = titleBar(window);
  if (bar.isNull()) return 0;
  std::vector<std::vector<QRgb>> columns(static_cast<size_t>(bar.width()));
  std::map<std::vector<QRgb>, int> seen;
  for (int x = 0; x < bar.width(); ++x) {
    for (int y = 0; y < bar.height(); ++y) columns[static_cast<size_t>(x)].push_back(bar.pixel(x, y));
    ++seen[columns[static_cast<size_t>(x)]];
  }
  const auto plain = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->first;
  std::vector<std::pair<int, int>> runs;  // columns that differ from the plain bar, first to last
  for (int x = 0; x < bar.width(); ++x) {
    if (columns[static_cast<size_t>(x)] == plain) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.emplace_back(x, x);
  }
  // The left border and the icon; the three buttons and the right border.
  if (runs.size() < 7) return 0;
  return runs[runs.size() - 5].second - runs[2].first + 1;
}

class MessageBoxTitles : public DesktopShellTest {
 protected:
  // Runs `ask` (which opens a box of the program's dialogs and waits in it); once the box shows
  // in its frame, measures its drawn title and answers it. The drawn width, or -1.
  int titleWidthOfBox(const std::function<void(gui::Dialogs&)>& ask, const std::string& shot = {}) {
    std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
    int width = -1;
    QTimer watch, bound;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      watch.stop();
      gui::waitProcessingEvents(500);
      if (!box) return;
      width = drawnTitleWidth(box);
      if (width <= 0) {  // not framed, or its title bar not drawn yet: look again
        watch.start();
        return;
      }
      if (!shot.empty()) saveShot(screen(), shot);
      box->done(0);
    });
    watch.start(50);
    // A box that never shows its title is answered after a while: this box only.
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      watch.stop();
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
    });
    bound.start(15000);
    ask(*dialogs);
    return width;
  }
};

TEST_F(MessageBoxTitles, TheWindowManagerShowsEachTitleWhole) {
  struct Case {
    const char* title;  // UTF-8, as the program's boxes are titled
    const char* text;
  } cases[] = {
      {u8"提示", u8"导出成功!"},
      {u8"设置", u8"无法读取设置文件。"},
      {u8"升级", u8"已是最新版本。"},
      {u8"猪八戒快捷登录", u8"无法启动浏览器。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string title = utf8ToGbk(c.title);
    // The same title over a text long enough for any title bar: the width of the whole title.
    const int whole = titleWidthOfBox([&](gui::Dialogs& d) {
      d.information(nullptr, title, utf8ToGbk(u8"这一行文字很长，长到窗口的标题栏放得下任何一个标题，标题总能完整显示出来。"));
    });
    ASSERT_GT(whole, 0);
    EXPECT_GE(titleWidthOfBox([&](gui::Dialogs& d) { d.information(nullptr, title, utf8ToGbk(c.text)); },
                              &c == &cases[0] ? "desktop-MessageBox-title" : ""),
              whole - 1)
        << "the information box cuts its title";
    EXPECT_GE(titleWidthOfBox([&](gui::Dialogs& d) { d.question(nullptr, title, utf8ToGbk(c.text)); }), whole - 1)
        << "the question box cuts its title";
  }
}

}  // namespace
