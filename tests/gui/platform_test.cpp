/*
 * Tests of the platform layer: pure helpers for web addresses, file filters and autostart entries;
 * the Qt-backed autostart, tray icon and timed message box; and the fakes that ScopedFakePlatform
 * installs behind platform() for its scope, which record calls and answer from queues. The browser
 * test drives a fake engine to check that it mirrors its window's title and place, and that the
 * engine's close or failure decides whether the window survives.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/kit.h"
#include "kit_helpers.h"
#include "util/encoding.h"

using namespace gui;

namespace {

TEST(Platform, OnlyHttpAndHttpsAddressesAreWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"http://home.zbj.example/123", true}, {"HTTPS://shop.example/x?a=1", true},
      {"file:///etc/passwd", false},         {"javascript:alert(1)", false},
      {"ftp://host/file", false},            {"", false},
      {"http://", false},                    {"shop.example/123", false},
  };
  // The scheme check ignores case, and a scheme with no host is refused.
  for (const auto& [url, ok] : cases) EXPECT_EQ(isWebAddress(url), ok) << url;
}

TEST(Platform, FileFiltersBecomeQtFilters) {
  // Each description|pattern pair becomes "description (patterns)"; semicolons between patterns
  // become spaces and pairs are joined with ";;".
  EXPECT_EQ(qtFileFilter("*.XLS|*.XLS"), QStringLiteral("*.XLS (*.XLS)"));
  EXPECT_EQ(qtFileFilter("表格|*.xlsx|文本|*.txt;*.log"), QStringLiteral("表格 (*.xlsx);;文本 (*.txt *.log)"));
}

TEST(Platform, AutostartEntryStartsTheProgramFromTheUsersConfig) {
  Autostart* autostart = platform().autostart;
  ASSERT_NE(autostart, nullptr);
  const std::string path = autostartEntryPath();
  // Expects XDG_CONFIG_HOME to be set by the test environment.
  EXPECT_EQ(path, std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/RURU.desktop");
  EXPECT_FALSE(autostart->enabled());
  // A path with a space and non-ASCII characters, so the entry must quote it and keep it as UTF-8.
  ASSERT_TRUE(autostart->enable("/opt/deskwick dir/桌面助手"));
  EXPECT_TRUE(autostart->enabled());
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/deskwick dir/桌面助手\"\n"))) << text.toStdString();
  EXPECT_TRUE(autostart->disable());
  EXPECT_FALSE(autostart->enabled());
}

// Each reserved character is escaped inside the quotes, then every backslash once more as the
// value is a desktop-entry string; a line break cannot start a key of its own.
TEST(Platform, AutostartQuotesCharactersTheShellWouldRead) {
  const std::string text = autostartEntryText("/tmp/a\"b$c`d\\e%f\ng");
  EXPECT_NE(text.find(R"(Exec="/tmp/a\\"b\\$c\\`d\\\\e%%f\ng")" "\n"), std::string::npos) << text;
  // No real line break followed by "g", so the embedded newline was escaped instead of written.
  EXPECT_EQ(text.find("\ng"), std::string::npos) << text;
}

// What the program hears from Qt's tray icon for each way the user can press it. Qt reports a
// press on the icon while a balloon shows as a balloon click first, then as the icon's activation.
TEST(Platform, TrayIconTellsABalloonClickFromAPressOnTheIcon) {
  using A = TrayIcon::Activation;
  // Names the activations so failures print readably; the trailing return covers values outside
  // the enum.
  auto name = [](A a) {
    switch (a) {
      case A::LeftClick: return "left click";
      case A::DoubleClick: return "double click";
      case A::RightClick: return "right click";
      case A::BalloonClick: return "balloon click";
    }
    return "?";
  };
  struct Case {
    const char* what;
    bool balloonClicked;
    std::optional<QSystemTrayIcon::ActivationReason> iconActivated;
    std::vector<std::string> heard;
  };
  // A balloon click followed by an icon activation is heard only as the icon press; a balloon
  // click alone is heard as a balloon click.
  const Case cases[] = {
      {"right click on the icon with a balloon showing", true, QSystemTrayIcon::Context, {"right click"}},
      {"left click on the icon with a balloon showing", true, QSystemTrayIcon::Trigger, {"left click"}},
      {"click on the balloon", true, std::nullopt, {"balloon click"}},
      {"right click on the icon", false, QSystemTrayIcon::Context, {"right click"}},
      {"double click on the icon", false, QSystemTrayIcon::DoubleClick, {"double click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TrayIcon> tray = makeSystemTrayIcon();
    tray->install(QIcon(), "tip");
    QSystemTrayIcon* icon = systemTrayIconOf(tray.get());
    ASSERT_NE(icon, nullptr);
    std::vector<std::string> heard;
    tray->onActivated = [&](A a) { heard.push_back(name(a)); };
    // Signals are emitted directly in place of user presses; processEvents lets any queued
    // handling run before the check.
    if (c.balloonClicked) emit icon->messageClicked();
    if (c.iconActivated) emit icon->activated(*c.iconActivated);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, c.heard);
  }
}

TEST(Platform, TimedBoxTimesOutWithZero) {
  Dialogs* dialogs = platform().dialogs;
  ASSERT_NE(dialogs, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // Two buttons and a 150 ms timeout; no one answers, so the box closes itself and gives 0.
  const int result = dialogs->timedBox(nullptr, "快捷提醒提示", "按 是 启动快捷登入", {"继续快捷登入", "取消"}, 2, 150);
  EXPECT_EQ(result, 0);
  // 140 rather than 150 leaves slack for timer precision.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

TEST(Platform, TimedBoxReturnsTheChosenButtonsNumber) {
  // Clicks the second button from inside the box's modal loop after 50 ms; the result counts
  // buttons from one.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("取消")) b->click();
  });
  EXPECT_EQ(platform().dialogs->timedBox(nullptr, "t", "x", {"继续快捷登入", "取消"}, 2, 5000), 2);
}

TEST(FakePlatformTest, RecordsCallsAndAnswersFromItsQueues) {
  ScopedFakePlatform fakes;
  EXPECT_EQ(platform().dialogs, &fakes.dialogs);
  // One queued answer: the first call gets 1, the second finds the queue empty and gets 0.
  fakes.dialogs.answers = {1};
  EXPECT_EQ(platform().dialogs->timedBox(nullptr, "t", "x", {"a", "b"}, 2, 35000), 1);
  EXPECT_EQ(platform().dialogs->timedBox(nullptr, "t", "x", {"a", "b"}, 2, 35000), 0);
  // Each call is recorded with its arguments, the timeout among them.
  EXPECT_EQ(fakes.dialogs.calls[1].timeoutMs, 35000);
  EXPECT_TRUE(platform().dialogs->saveFile(nullptr, "*.TXT|*.TXT", "").isEmpty());
  // The fake refuses non-web addresses and records only the ones it opened.
  EXPECT_FALSE(platform().urls->open("file:///etc/passwd"));
  EXPECT_TRUE(platform().urls->open("http://shop.example/1"));
  EXPECT_EQ(fakes.urls.opened, std::vector<std::string>{"http://shop.example/1"});
  EXPECT_FALSE(platform().tray->showBalloon("新消息", "你有新消息"));  // no icon yet
  platform().tray->install(QIcon(QPixmap(16, 16)), "Deskwick助手");
  EXPECT_TRUE(platform().tray->showBalloon("新消息", "你有新消息"));
  EXPECT_EQ(fakes.tray.balloons.size(), 1u);
}

TEST(FakePlatformTest, BrowserBoxTalksToTheFakeEngine) {
  ScopedFakePlatform fakes;
  // A browser box made through the platform factory records the addresses it is given.
  ControlDef def;
  def.name = "超文本浏览框1";
  def.kind = "Browser";
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  Window* owner = Window::load("KitSampleWindow");
  BrowserBox box(*w, def, w->widget());
  // A negative x checks that the view rectangle is passed to the engine unchanged.
  box.setRect(-8, 0, 120, 90);
  w->move(40, 30);
  box.setAddress("https://auth.example/authorize?client_id=1");
  FakeBrowser* engine = fakes.lastBrowser();
  ASSERT_NE(engine, nullptr);
  engine->navigate(QStringLiteral("https://cb.example/?a=1&code=XYZ"));
  EXPECT_EQ(box.address(), "https://cb.example/?a=1&code=XYZ");
  // The engine's own window takes the box's window's title, place and size.
  EXPECT_EQ(engine->place.title, toQString(w->title()));
  EXPECT_EQ(engine->place.window, QRect(40, 30, w->width(), w->height()));
  EXPECT_EQ(engine->place.view, QRect(-8, 0, 120, 90));
  // A window loaded without an owner gives the engine no owner.
  EXPECT_EQ(engine->place.owner, nullptr);

  // The user's close of the engine's window is the box's window's close: its may-close decides.
  bool agree = false;
  w->onMayClose = [&] { return agree; };
  // With onMayClose returning false the window stays and the engine counts one stay.
  EXPECT_FALSE(engine->userCloses());
  EXPECT_EQ(engine->stays, 1);
  EXPECT_TRUE(windowExists(w->handle()));
  agree = true;
  EXPECT_TRUE(engine->userCloses());
  EXPECT_FALSE(windowExists(w->handle()));

  // A failing engine takes its window with it, unless the window's code handles it.
  Window* failing = Window::load("KitSampleWindow", LoadOptions::ownedBy(owner));
  BrowserBox failingBox(*failing, def, failing->widget());
  failingBox.setAddress("https://auth.example/");
  // Loaded with an owner, so the engine's window is placed under the owner's widget.
  EXPECT_EQ(fakes.lastBrowser()->place.owner, owner->widget());
  std::vector<BrowserFailure> handled;
  failingBox.onFailed = [&](BrowserFailure why) { handled.push_back(why); };
  fakes.lastBrowser()->failWith(BrowserFailure::ended);
  EXPECT_EQ(handled, std::vector<BrowserFailure>{BrowserFailure::ended});
  EXPECT_TRUE(windowExists(failing->handle()));
  // With no handler left, the next failure destroys the window.
  failingBox.onFailed = nullptr;
  fakes.lastBrowser()->failWith(BrowserFailure::cannotStart);
  EXPECT_FALSE(windowExists(failing->handle()));
  // This test has no KitTest fixture, so it destroys its own windows and lets deferred deletions
  // run.
  destroyAllWindows();
  processEvents();
}

TEST(Platform, SoundsPlayOnlyFromTheProgramsResources) {
  ScopedFakePlatform fakes;
  // play fails for a name that is not among the resources, yet the fake still records the attempt.
  EXPECT_FALSE(platform().sound->play("no_such_sound.wav"));
  EXPECT_EQ(fakes.sound.played, std::vector<std::string>{"no_such_sound.wav"});
}

}  // namespace
