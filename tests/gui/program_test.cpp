#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <thread>

#include "gui/kit.h"
#include "gui/sound_player.h"
#include "kit_helpers.h"
#include "support/closing_socket.h"

using namespace gui;

namespace {

struct Record {
  int inits = 0;
  int moduleInits = 0;
  int releases = 0;
  int stops = 0;
  bool releasedOnUi = false;
  bool windowsGoneAtRelease = false;
  bool workersStoppedBeforeRelease = false;
};

ProgramHooks hooksFor(Record& r, const std::string& start) {
  ProgramHooks h;
  h.startWindow = start;
  h.init = [&r] { ++r.inits; };
  h.moduleInit = [&r] { r.moduleInits += r.inits; };  // runs after init
  h.stopWorkers = [&r] { ++r.stops; };
  h.release = [&r] {
    ++r.releases;
    r.releasedOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
    r.windowsGoneAtRelease = allWindows().empty();
    r.workersStoppedBeforeRelease = r.stops == 1;
  };
  return h;
}

class ProgramTest : public KitTest {
 protected:
  void TearDown() override {
    registerWindowClass("KitSampleWindow", nullptr);
    KitTest::TearDown();
  }
};

TEST_F(ProgramTest, EndFromAWorkerReleasesOnceOnTheGuiThread) {
  std::thread worker;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onCreated = [&] { worker = std::thread([] { endProgram(0); }); };
  });
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "KitSampleWindow")), 0);
  worker.join();
  EXPECT_EQ(r.inits, 1);
  EXPECT_EQ(r.moduleInits, 1);
  EXPECT_EQ(r.releases, 1);
  EXPECT_TRUE(r.releasedOnUi);
  EXPECT_TRUE(r.windowsGoneAtRelease);
  EXPECT_TRUE(r.workersStoppedBeforeRelease);
  EXPECT_FALSE(programEnding());
}

TEST_F(ProgramTest, EndFromAHandlerAndFromTheLastWindowEndTheLoop) {
  // The start window closes at once (the login window closed before anyone logs in).
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onCreated = [&w] { postToUi([h = w.handle()] { if (Window* x = findWindow(h)) x->requestClose(); }); };
  });
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "KitSampleWindow")), 0);
  EXPECT_EQ(r.releases, 1);

  // The end command from a handler, with a second window still open and a modal one running.
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onCreated = [&w] {
      if (allWindows().size() > 1) {
        postToUi([] { endProgram(3); });
        return;
      }
      postToUi([] {
        Window::load("KitSampleWindow", LoadOptions::hidden());
        Window::load("KitSampleWindow", LoadOptions::modalOver(nullptr));
      });
    };
  });
  Record r2;
  EXPECT_EQ(runProgramLoop(hooksFor(r2, "KitSampleWindow")), 3);
  EXPECT_EQ(r2.releases, 1);
  EXPECT_TRUE(r2.windowsGoneAtRelease);
}

// The end command given by a click handler (a close button's) takes effect once the handler has
// returned: the widget that delivers the click is not freed under it.
TEST_F(ProgramTest, EndFromAClickHandlerWaitsUntilTheHandlerHasReturned) {
  bool barOutlivedTheClick = false;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onMayClose = [] {
      endProgram(4);
      return false;
    };
    w.onCreated = [&w, &barOutlivedTheClick] {
      postToUi([&barOutlivedTheClick, h = w.handle()] {
        Window* x = findWindow(h);
        ASSERT_NE(x, nullptr);
        TitleBar& bar = x->titleBar("窗口EX1");
        QPointer<QWidget> barWidget = bar.widget();
        clickAt(barWidget, bar.buttonRect(1).center());  // "close"
        barOutlivedTheClick = !barWidget.isNull();
      });
    };
  });
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "KitSampleWindow")), 4);
  EXPECT_TRUE(barOutlivedTheClick);
  EXPECT_EQ(r.releases, 1);
  EXPECT_TRUE(r.windowsGoneAtRelease);
}

// The end command given while the start window's created handler waits in a modal window (the
// start-up's updater, which ends the program once the update is in): the wait ends, the handler
// returns with its window still there, and only then do the windows go.
TEST_F(ProgramTest, EndFromInsideAModalLoopWaitsUntilTheWaitingHandlerHasReturned) {
  bool startWindowAfterTheWait = false, titleSet = false, handlerReturned = false;
  int windowsAfterTheWait = 0;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    if (!allWindows().empty() && allWindows().front() != &w) {  // the modal one
      w.onCreated = [] { postToUi([] { endProgram(6); }); };
      return;
    }
    w.onCreated = [&, &start = w] {
      QPointer<QWidget> widget = start.widget();
      Window::load("KitSampleWindow", LoadOptions::modalOver(nullptr));
      startWindowAfterTheWait = !widget.isNull();
      windowsAfterTheWait = static_cast<int>(allWindows().size());
      if (startWindowAfterTheWait) {
        start.setTitle("after the wait");
        titleSet = start.title() == "after the wait";
      }
      handlerReturned = true;
    };
  });
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "KitSampleWindow")), 6);
  EXPECT_TRUE(handlerReturned);
  EXPECT_TRUE(startWindowAfterTheWait);
  EXPECT_TRUE(titleSet);
  EXPECT_EQ(windowsAfterTheWait, 2);
  EXPECT_EQ(r.releases, 1);
  EXPECT_TRUE(r.windowsGoneAtRelease);
}

// The program's child processes, zombies included.
QString childProcesses() {
  QString all;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(tasks.filePath(task + QStringLiteral("/children")));
    if (children.open(QIODevice::ReadOnly)) all += QString::fromLatin1(children.readAll());
  }
  return all.trimmed();
}

// A sound still playing when the program ends ends with it: here its player is held by a sound
// server that accepted it and stopped answering, and would wait there long after the program.
TEST_F(ProgramTest, ASoundStillPlayingEndsWithTheProgram) {
  QTemporaryDir dir;
  ClosingSocket silent(dir.filePath(QStringLiteral("silent")).toStdString(), true);
  ASSERT_TRUE(silent.listening());
  qputenv("PULSE_SERVER", "unix:" + QByteArray::fromStdString(silent.path()));
  std::unique_ptr<SoundPlayer> player = makeProcessSoundPlayer({.program = QStringLiteral(DESKWICK_SOUND_PLAYER)});
  SoundPlayer* fake = platform().sound;
  platform().sound = player.get();
  QTimer poll;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onCreated = [&] {
      EXPECT_TRUE(platform().sound->play("sound1.wav"));
      poll.setInterval(10);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (silent.connections() > 0) endProgram(0);
      });
      poll.start();
    };
  });
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "KitSampleWindow")), 0);
  const QString left = childProcesses();
  platform().sound = fake;
  qunsetenv("PULSE_SERVER");
  EXPECT_EQ(silent.connections(), 1);
  EXPECT_EQ(left, QString()) << "still running: " << left.toStdString();
}

TEST_F(ProgramTest, MissingStartWindowIsReportedAndStillReleases) {
  Record r;
  EXPECT_EQ(runProgramLoop(hooksFor(r, "NoSuchWindow")), 1);
  EXPECT_EQ(r.releases, 1);
  ASSERT_EQ(fakes.dialogs.calls.size(), 1u);
  EXPECT_NE(fakes.dialogs.calls[0].text.find("NoSuchWindow"), std::string::npos);
}

}  // namespace
