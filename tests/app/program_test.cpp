#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "app/globals.h"
#include "app/program.h"
#include "gui/fake_platform.h"
#include "gui/program_loop.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/shell.h"
#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"
#include "support/shots.h"
#include "support/window_test_base.h"
#include "util/settings.h"
#include "util/threads.h"

namespace {

TEST(Globals, InitGivesTheStartStateAndReleaseEmptiesIt) {
  gAccessToken.set("token");
  initGlobals();
  EXPECT_EQ(gAccessToken.get(), "");
  const ReminderSettings settings = gReminderSettings.get();
  ASSERT_EQ(settings.watchedUrls.size(), 1000u);
  for (const auto& url : settings.watchedUrls) ASSERT_TRUE(url.empty());
  EXPECT_EQ(releaseGlobalsCount(), 0);
  // Releasing state that was never filled does nothing harmful.
  releaseGlobals();
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_TRUE(gReminderSettings.get().watchedUrls.empty());
}

// The program started for real, ended at once from a worker: the state is released once, on the
// GUI thread, and the loop returns 0.
TEST(Program, EndFromAWorkerReleasesOnceOnTheGuiThread) {
  FakeMarketplace fake(fakeMarketplaceHosts());
  ASSERT_TRUE(fake.start());
  gui::ScopedFakePlatform platform;
  std::thread worker;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(gui::findWindowById("LoginWindow"), nullptr);
    worker = std::thread([] { gui::endProgram(0); });
  });
  EXPECT_EQ(runProgram(), 0);
  worker.join();
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_EQ(gui::findWindowById("LoginWindow"), nullptr);
}

// Ended while a worker is in the middle of a reply (the captcha fetch of the start-up, whose body
// stalls after a few bytes): the stop request ends the transfer, the worker returns within the
// bound the program waits, and the loop returns without the worker touching released state.
TEST(Program, EndWhileAWorkerIsMidFetchStopsTheTransferWithinTheBound) {
  FakeMarketplace fake(fakeMarketplaceHosts());
  ASSERT_TRUE(fake.start());
  fake.route("login", "GET", "/login/verify", [](const RecordedRequest&) {
    FakeResponse stalled = FakeResponse::rawBytes(
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n\x89PNG");
    stalled.hold = std::chrono::seconds(30);
    return stalled;
  });
  clearWorkersStopRequest();  // an earlier run in this process left it raised
  gui::ScopedFakePlatform platform;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ended;
  std::function<void()> endWhenMidFetch = [&] {
    const bool midFetch = fake.rawBytesSent() > 0;
    if (!midFetch && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
      QTimer::singleShot(10, endWhenMidFetch);
      return;
    }
    EXPECT_TRUE(midFetch);
    EXPECT_EQ(runningWorkerCount(), 1);
    ended = std::chrono::steady_clock::now();
    gui::endProgram(0);
  };
  QTimer::singleShot(0, endWhenMidFetch);
  EXPECT_EQ(runProgram(), 0);
  const auto took = std::chrono::steady_clock::now() - ended;
  EXPECT_EQ(runningWorkerCount(), 0);  // it ended, it was not left behind
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_EQ(fake.requestsTo("login", "/login/verify").size(), 1u);
}

// The program started for real with a saved session, so that it opens at the main panel.
class ProgramAtThePanel : public MarketplaceWindowTest {
 protected:
  void SetUp() override {
    MarketplaceWindowTest::SetUp();
    saveValidLogin();
    clearWorkersStopRequest();  // an earlier run of the program in this process stopped its workers
  }

  // Runs the program; `step` runs on the GUI thread once the panel is up. A program that has not
  // ended 20 s after its start is ended with 99.
  int runWithPanel(std::function<void(gui::Window& panel)> step) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (gui::Window* panel = gui::findWindowById("MainPanel")) {
        poll.stop();
        step(*panel);
      }
    });
    poll.start(20);
    QTimer::singleShot(20000, [] { gui::endProgram(99); });
    return runProgram();
  }

  // Clicks the menu item with this text in the pop-up menu that is open now.
  static bool chooseInOpenMenu(const QString& text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    for (QAction* a : menu->actions()) {
      if (a->text() != text) continue;
      clickAt(menu, menu->actionGeometry(a).center());
      return true;
    }
    return false;
  }

  // A click on the panel's title-bar button n.
  static void clickTitleButton(gui::Window& panel, int button) {
    gui::TitleBar& bar = panel.titleBar("窗口EX1");
    clickAt(bar.widget(), bar.buttonRect(button).center());
  }

  // What a proper end leaves: the state released once, no window, no worker, the saved login kept.
  void expectOrderlyEnd() {
    EXPECT_EQ(releaseGlobalsCount(), 1);
    EXPECT_TRUE(gui::allWindows().empty());
    EXPECT_EQ(runningWorkerCount(), 0);
    SavedLogin saved;
    syncSavedLogin(0, saved);
    EXPECT_EQ(saved.userName, fake->account().userName);
  }
};

// 退出 chosen in the menu that a right click on the real tray icon pops up: the program ends with
// 0, and only after the icon's own handler has returned (on a desktop with a tray, deleting the
// icon under its mouse handling crashed the program).
TEST_F(ProgramAtThePanel, ExitFromTheSystemTrayIconsMenuEndsWithZero) {
  std::unique_ptr<gui::TrayIcon> tray = gui::makeSystemTrayIcon();
  std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  gui::platform().tray = tray.get();
  gui::platform().dialogs = dialogs.get();
  QPointer<QSystemTrayIcon> icon;
  bool chosen = false, iconOutlivedItsHandler = false, panelOutlivedTheHandler = false;
  const int code = runWithPanel([&](gui::Window& panel) {
    icon = gui::systemTrayIconOf(tray.get());
    ASSERT_FALSE(icon.isNull());
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
      if (chooseInOpenMenu(QStringLiteral(u"退出"))) {
        chosen = true;
        menuWatch.stop();
      }
    });
    menuWatch.start(10);
    const gui::WindowHandle h = panel.handle();
    emit icon->activated(QSystemTrayIcon::Context);
    iconOutlivedItsHandler = !icon.isNull();
    panelOutlivedTheHandler = gui::windowExists(h);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(iconOutlivedItsHandler);
  EXPECT_TRUE(panelOutlivedTheHandler);
  EXPECT_TRUE(icon.isNull());  // removed at the end
  expectOrderlyEnd();
}

// 退出 from the tray icon's menu while a message box of the chat window waits (the tray stays
// usable behind a modal box): the box closes, the click handler that opened it returns with its
// window still there, and the program ends with 0.
TEST_F(ProgramAtThePanel, ExitFromTheTrayWhileAMessageBoxWaitsEndsWithZero) {
  std::unique_ptr<gui::TrayIcon> tray = gui::makeSystemTrayIcon();
  std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  gui::platform().tray = tray.get();
  gui::platform().dialogs = dialogs.get();
  bool boxSeen = false, chosen = false, chatOutlivedTheBox = false;
  const int code = runWithPanel([&](gui::Window&) {
    QPointer<QSystemTrayIcon> icon = gui::systemTrayIconOf(tray.get());
    gui::Window* chat = gui::findWindowById("ChatWindow");
    ASSERT_TRUE(chat && icon);
    chat->show();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (chooseInOpenMenu(QStringLiteral(u"退出"))) {
        chosen = true;
        watch.stop();
      } else if (!boxSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxSeen = true;
        // From a timer of its own: this one chooses in the menu while that waits.
        QTimer::singleShot(0, [&] { emit icon->activated(QSystemTrayIcon::Context); });
      }
    });
    watch.start(10);
    QPointer<QWidget> chatWidget = chat->widget();
    QWidget* rules = chat->label("标签_消息系统使用规则").widget();
    clickAt(rules, QPointF(rules->width() / 2.0, rules->height() / 2.0));  // waits in the box
    chatOutlivedTheBox = !chatWidget.isNull();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(chatOutlivedTheBox);
  expectOrderlyEnd();
}

// Without a notification area the panel's close button ends the program as 退出 does.
TEST_F(ProgramAtThePanel, WithoutATrayThePanelsCloseButtonEndsTheProgram) {
  platform->tray.desktopHasArea = false;
  const int code = runWithPanel([&](gui::Window& panel) { clickTitleButton(panel, 1); });
  EXPECT_EQ(code, 0);
  expectOrderlyEnd();
}

// With a tray the close button only hides the panel; the program runs on until 退出.
TEST_F(ProgramAtThePanel, WithATrayThePanelsCloseButtonHidesIt) {
  bool hiddenAndAlive = false;
  const int code = runWithPanel([&](gui::Window& panel) {
    clickTitleButton(panel, 1);
    QTimer::singleShot(50, [&, h = panel.handle()] {
      gui::Window* p = gui::findWindow(h);
      hiddenAndAlive = p && !p->visible() && !gui::programEnding();
      platform->dialogs.answers.push_back(4);  // 退出
      platform->tray.activate(gui::TrayIcon::Activation::RightClick);
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hiddenAndAlive);
  expectOrderlyEnd();
}

}  // namespace

namespace {

// A start without a client id (the settings give none) while a saved login holds tokens and a
// session that would work: the open API refuses every call without the client, so the start asks
// it nothing, says why in its message box, and stays at the login window.
TEST_F(ProgramAtThePanel, WithoutAClientIdTheStartAsksTheOpenApiNothing) {
  overrideSetting("client-id", "");
  bool panelSeen = false, loginReady = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    panelSeen = panelSeen || gui::findWindowById("MainPanel") != nullptr;
    gui::Window* login = gui::findWindowById("LoginWindow");
    if (loginReady || !login || !login->frame("外形框EX1").enabled()) return;
    // The box opens once the start's network steps are done; a little longer for anything late.
    loginReady = true;
    QTimer::singleShot(300, [] { gui::endProgram(0); });
  });
  poll.start(20);
  QTimer::singleShot(20000, [] { gui::endProgram(99); });
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(loginReady);
  EXPECT_FALSE(panelSeen);
  std::string paths;
  for (const RecordedRequest& r : fake->requestsTo("openapi")) paths += r.path + " ";
  EXPECT_EQ(paths, "");
  ASSERT_FALSE(platform->dialogs.calls.empty());
  EXPECT_EQ(platform->dialogs.calls.front().title, "设置");
  EXPECT_NE(platform->dialogs.calls.front().text.find("没有 client-id 无法登录"), std::string::npos);
}

}  // namespace

namespace {

// Qt's own texts in the program (a message box's button, an edit box's menu, the save dialog, the
// quotation's calendar) are Chinese whatever the system's locale, the C locale of the tests too.
TEST_F(ProgramAtThePanel, QtsOwnTextsAreChinese) {
  std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  gui::platform().dialogs = dialogs.get();
  QString okButton, saveTitle, saveButton, cancelButton, fileNameLabel, folderType, month;
  QStringList menu;
  bool calendarChinese = false;
  const int code = runWithPanel([&](gui::Window& panel) {
    // The answer button of a message box.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) okButton = ok->text();
        saveShot(box, "app-MessageBox");
        box->done(0);
      } else if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        saveTitle = files->windowTitle();
        saveButton = files->labelText(QFileDialog::Accept);
        cancelButton = files->labelText(QFileDialog::Reject);
        fileNameLabel = files->labelText(QFileDialog::FileName);
        // The type of a folder it lists (the sandbox's documents folder holds the program's).
        files->setDirectory(QDir::homePath());
        if (auto* model = files->findChild<QFileSystemModel*>()) {
          const QModelIndex home = model->index(QDir::homePath());
          QElapsedTimer waited;
          waited.start();
          while (model->rowCount(home) == 0 && waited.elapsed() < 3000) QApplication::processEvents();
          for (int row = 0; row < model->rowCount(home); ++row)
            if (model->isDir(model->index(row, 0, home))) folderType = model->type(model->index(row, 0, home));
        }
        saveShot(files, "app-SaveDialog");
        files->reject();
      }
    });
    watch.start(20);
    gui::platform().dialogs->information(&panel, "提示", "导出成功!");
    // The save dialog of the exports.
    gui::platform().dialogs->saveFile(&panel, "Excel 文件|*.xlsx", "客户.xlsx");
    watch.stop();

    // The right-click menu of the panel's search box.
    if (auto* edit = qobject_cast<QLineEdit*>(panel.edit("编辑框_查询").widget())) {
      QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(edit, &rightClick);
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : popup->actions())
          if (!a->isSeparator()) menu << a->text();
        saveShot(popup, "app-EditBoxMenu");
        popup->close();
      }
    }

    // The quotation's calendar.
    openToolWindow("QuotationWindow");
    if (gui::Window* quotation = gui::findWindowById("QuotationWindow")) {
      auto* date = qobject_cast<QDateEdit*>(quotation->dateBox("日期框_预计完成时间").widget());
      if (date && date->calendarWidget()) {
        date->setDate(QDate(2026, 12, 13));
        QCalendarWidget* calendar = date->calendarWidget();
        calendarChinese = calendar->locale().language() == QLocale::Chinese;
        if (auto* button = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")))
          month = button->text();
        calendar->resize(calendar->sizeHint());
        saveShot(calendar, "app-QuotationCalendar");
      }
    }
    gui::endProgram(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(okButton.toStdString(), u8"确定");
  EXPECT_EQ(saveTitle.toStdString(), u8"另存为");
  EXPECT_EQ(saveButton.toStdString(), u8"保存(&S)");
  EXPECT_EQ(cancelButton.toStdString(), u8"取消");
  EXPECT_EQ(fileNameLabel.toStdString(), u8"文件名称(&N)：");
  EXPECT_EQ(folderType.toStdString(), u8"文件夹");
  ASSERT_FALSE(menu.isEmpty());
  for (const QString& item : menu) {
    SCOPED_TRACE(item.toStdString());
    EXPECT_TRUE(std::any_of(item.begin(), item.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
        << "an English item in the edit box's menu";
  }
  EXPECT_TRUE(calendarChinese);
  EXPECT_EQ(month.toStdString(), u8"十二月");
}

}  // namespace
