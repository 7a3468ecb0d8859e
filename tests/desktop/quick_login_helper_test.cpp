#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>

#include "desktop_windows.h"
#include "gui/window.h"
#include "shell/login_window.h"
#include "shell/program_icon.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// The quick login's browser helper, the real program, on a real X display under openbox: its
// window as the window manager sees it (xprop, xwininfo), and what a click on its page can start
// (xdotool clicks as a mouse does).
namespace {

// The window ids a property of `id` (or of the root window) lists, in its order.
std::vector<unsigned long> windowList(const std::vector<std::string>& xpropArgs) {
  std::vector<std::string> argv = {"xprop"};
  argv.insert(argv.end(), xpropArgs.begin(), xpropArgs.end());
  const QString out = QString::fromUtf8(runProgram(argv));
  std::vector<unsigned long> ids;
  const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = hex.globalMatch(out); it.hasNext();) ids.push_back(it.next().captured().toULong(nullptr, 16));
  return ids;
}

// _NET_WM_ICON of a window: each picture the window manager may show for it.
std::vector<QImage> windowIcons(unsigned long id) {
  const QString out = QString::fromUtf8(
      runProgram({"xprop", "-id", std::to_string(id), "-notype", "32c", "_NET_WM_ICON"}));
  const qsizetype eq = out.indexOf(u'=');
  std::vector<unsigned long> words;
  if (eq >= 0)
    for (const QString& w : out.mid(eq + 1).split(u',', Qt::SkipEmptyParts)) words.push_back(w.trimmed().toULong());
  std::vector<QImage> icons;
  for (size_t at = 0; at + 2 <= words.size();) {
    const int width = static_cast<int>(words[at]), height = static_cast<int>(words[at + 1]);
    at += 2;
    if (width <= 0 || height <= 0 || at + static_cast<size_t>(width) * height > words.size()) break;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<QRgb>(words[at++]));
    icons.push_back(image);
  }
  return icons;
}

void click(QPoint at) {
  runProgram({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

class QuickLoginUnderOpenbox : public DesktopShellTest {
 protected:
  void SetUp() override {
    DesktopShellTest::SetUp();
    if (setUpStopped()) return;
    useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
    login = gui::Window::load(kLoginWindowId);
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitUntil([&] { return login->frame("外形框EX1").enabled(); }));
  }

  // Opens the quick login and waits for the helper's one window; its X id, or 0.
  unsigned long openHelperWindow() {
    if (!openQuickLogin(*login) || !helper) return 0;
    if (!waitUntil([&] { return helper->ready(); }, 30000)) return 0;
    const qint64 pid = helper->processId();
    std::vector<unsigned long> shown;
    waitUntil([&] { return (shown = visibleWindowsOf(pid)).size() == 1; }, 10000);
    return shown.size() == 1 ? shown.front() : 0;
  }

  gui::Window* login = nullptr;
};

TEST_F(QuickLoginUnderOpenbox, HelperWindowIsTheLoginWindowsDialogWithTheProgramIcon) {
  const unsigned long page = openHelperWindow();
  ASSERT_NE(page, 0u);
  const unsigned long loginId = login->widget()->winId();

  // The window manager knows whose dialog it is.
  EXPECT_EQ(windowList({"-id", std::to_string(page), "WM_TRANSIENT_FOR"}), std::vector<unsigned long>{loginId})
      << runProgram({"xprop", "-id", std::to_string(page), "WM_TRANSIENT_FOR"});

  // It carries the program's icon, as the program's own windows do.
  const std::vector<QImage> icons = windowIcons(page);
  ASSERT_FALSE(icons.empty());
  for (const QImage& icon : icons) {
    SCOPED_TRACE(icon.width());
    EXPECT_EQ(icon, programIconPicture(icon.width()).convertToFormat(QImage::Format_ARGB32));
  }

  // Activating the login window (a click on its taskbar entry) leaves the page above it.
  runProgram({"xdotool", "windowactivate", "--sync", std::to_string(loginId)});
  gui::waitProcessingEvents(300);
  const std::vector<unsigned long> stacking = windowList({"-root", "_NET_CLIENT_LIST_STACKING"});
  const auto below = std::find(stacking.begin(), stacking.end(), loginId);
  const auto above = std::find(stacking.begin(), stacking.end(), page);
  ASSERT_NE(below, stacking.end());
  ASSERT_NE(above, stacking.end());
  EXPECT_GT(above - stacking.begin(), below - stacking.begin()) << "the login window was raised over the page";
  EXPECT_TRUE(saveShot(screen(), "desktop-QuickLogin-helper-over-login-window"));
}

// The browser window covers the login window and its line "按 Esc 键可取消快捷登录": Esc pressed in
// the browser window, with the page's user name field in focus, ends the quick login as Esc in the
// login window does. The helper ends, the login box is usable again and nothing is exchanged.
TEST_F(QuickLoginUnderOpenbox, EscInTheBrowserWindowEndsTheQuickLogin) {
  const unsigned long page = openHelperWindow();
  ASSERT_NE(page, 0u);
  const qint64 pid = helper->processId();
  ASSERT_TRUE(waitUntil([&] { return login->label("标签_快捷登录").visible(); }));
  runProgram({"xdotool", "windowactivate", "--sync", std::to_string(page)});
  // The user name field of the authorisation page: the page's (0,0) is the view's place in the
  // quick-login window's definition.
  gui::waitProcessingEvents(1500);
  click(xwindow(page).geometry.topLeft() + QPoint(-8, 0) + QPoint(460, 221));
  gui::waitProcessingEvents(300);
  EXPECT_TRUE(saveShot(screen(), "desktop-QuickLogin-helper-before-esc"));
  runProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(waitUntil([&] { return gui::findWindowById(kQuickLoginWindowId) == nullptr; }, 10000))
      << "Esc in the browser window did not end the quick login";
  EXPECT_TRUE(waitUntil([&] { return visibleWindowsOf(pid).empty(); }, 10000));
  EXPECT_TRUE(login->frame("外形框EX1").enabled());
  EXPECT_FALSE(login->label("标签_快捷登录").visible());
  EXPECT_TRUE(login->button("按钮_八戒快捷登录").visible());
  EXPECT_TRUE(fake->requestsTo("openapi", "/oauth2/accesstoken").empty());
  EXPECT_TRUE(saveShot(screen(), "desktop-QuickLogin-after-esc"));
}

TEST_F(QuickLoginUnderOpenbox, LinksToOtherProgramsAndNewWindowsLeadNowhere) {
  // Every program the desktop's opener could start records its start instead.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = bin.filePath(QStringLiteral("started"));
  for (const char* name : {"xdg-open", "gio", "gnome-open", "kde-open", "kfmclient", "x-www-browser",
                           "sensible-browser", "firefox", "google-chrome", "chromium", "mozilla", "opera"}) {
    QFile opener(bin.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\necho %1 \"$@\" >> '%2'\n").arg(QString::fromLatin1(name), record).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), defaultBrowser = qgetenv("DEFAULT_BROWSER");
  qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
  qunsetenv("BROWSER");
  qunsetenv("DEFAULT_BROWSER");

  // The authorisation page as someone on the path may write it (it is plain http): links to other
  // programs, a link into a new window, a script that opens windows, and one plain link.
  const std::string block = "position:absolute;top:60px;width:160px;height:120px;display:block;background:#";
  fake->route("openapi", "GET", "/oauth2/authorize", [block](const RecordedRequest&) {
    return FakeResponse::text(
        "<html><body style=\"margin:0\" onload=\"location.hash='ready'\">"
        "<a href=\"mailto:seller@example.com?subject=hi\" style=\"left:40px;" + block + "f99\">mail</a>"
        "<a href=\"deskwick-test:run-something\" style=\"left:240px;" + block + "9f9\">scheme</a>"
        "<a href=\"/elsewhere\" target=\"_blank\" style=\"left:440px;" + block + "99f\">new window</a>"
        "<a href=\"#\" onclick=\"window.open('/elsewhere');window.open('mailto:a@example.com');"
        "window.open('deskwick-test:x');return false\" style=\"left:640px;" + block + "ff9\">script</a>"
        "<a href=\"/plain\" style=\"left:40px;top:260px;width:160px;height:120px;position:absolute;"
        "display:block;background:#ccc\">plain</a></body></html>");
  });
  fake->route("openapi", "GET", "/plain", [](const RecordedRequest&) {
    return FakeResponse::text("<html><body>plain</body></html>");
  });

  const unsigned long page = openHelperWindow();
  qputenv("PATH", path);
  if (!browser.isNull()) qputenv("BROWSER", browser);
  if (!defaultBrowser.isNull()) qputenv("DEFAULT_BROWSER", defaultBrowser);
  ASSERT_NE(page, 0u);
  gui::Window* quick = gui::findWindowById(kQuickLoginWindowId);
  ASSERT_NE(quick, nullptr);
  ASSERT_TRUE(waitUntil([&] { return QString::fromStdString(quick->browser("超文本浏览框1").address()).endsWith(u"#ready"); },
                        30000));
  const std::string ready = quick->browser("超文本浏览框1").address();
  const qint64 pid = helper->processId();
  // The page's (0,0) in the window: the view's place in the quick-login window's definition.
  const QPoint view = xwindow(page).geometry.topLeft() + QPoint(-8, 0);
  gui::waitProcessingEvents(500);
  for (int left : {40, 240, 440, 640}) {
    SCOPED_TRACE(left);
    click(view + QPoint(left + 80, 120));
    gui::waitProcessingEvents(1500);
    EXPECT_FALSE(QFile::exists(record)) << "started: " << runProgram({"cat", record.toStdString()});
    EXPECT_EQ(visibleWindowsOf(pid).size(), 1u);
    EXPECT_EQ(quick->browser("超文本浏览框1").address(), ready);
  }
  EXPECT_TRUE(fake->requestsTo("openapi", "/elsewhere").empty());
  EXPECT_TRUE(saveShot(screen(), "desktop-QuickLogin-helper-links"));

  // The clicks did reach the page: a plain link is followed, in the same window.
  click(view + QPoint(120, 320));
  EXPECT_TRUE(waitUntil([&] { return !fake->requestsTo("openapi", "/plain").empty(); }, 10000));
  EXPECT_TRUE(waitUntil([&] { return quick->browser("超文本浏览框1").address().ends_with("/plain"); }));
  EXPECT_EQ(visibleWindowsOf(pid).size(), 1u);
  EXPECT_FALSE(QFile::exists(record));
}

}  // namespace
