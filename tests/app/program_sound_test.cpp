#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "marketplace/seen_messages.h"
#include "support/child_run.h"
#include "support/closing_socket.h"
#include "support/demo_chats.h"
#include "support/window_test_base.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

// The program as a seller runs it (its own executable, with the sound player beside it), at the
// panel with a saved session against the fake marketplace. A listening socket stands in for the
// desktop's sound server: whatever plays a sound connects to it.
class RunningProgram : public MarketplaceWindowTest {
 protected:
  void SetUp() override {
    MarketplaceWindowTest::SetUp();
    saveValidLogin();
    // Each run meets its chats unseen (an earlier run in this process saw the same customers).
    std::remove(seenMessageFilePath(std::chrono::system_clock::now()).c_str());
    const std::string settings = settingsFilePath();
    ensureDirectory(settings.substr(0, settings.rfind('/')));
    for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri"})
      ASSERT_TRUE(writeIniValue(settings, "设置", key, getSetting(key)));
    ASSERT_TRUE(soundServer.listening() && silentServer.listening());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + QString::fromStdString(server().path()));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DESKWICK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
  }
  void TearDown() override {
    program.kill();
    program.waitForFinished();
    MarketplaceWindowTest::TearDown();
  }

  QString procFile(const QString& name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(program.processId()).arg(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The program's child processes, zombies included.
  QString children() {
    QString all;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(program.processId()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      all += procFile(QStringLiteral("task/") + task + QStringLiteral("/children"));
    return all.trimmed();
  }

  // The sound server the program's sounds go to.
  virtual ClosingSocket& server() { return soundServer; }

  QTemporaryDir dir;
  ClosingSocket soundServer{dir.filePath(QStringLiteral("sound-server")).toStdString()};
  // One that takes each player and never answers, as a server that stopped answering.
  ClosingSocket silentServer{dir.filePath(QStringLiteral("silent-server")).toStdString(), true};
  QProcess program;
};

// The panel's first chat list brings conversations the seller has not seen, with the new-message
// sound; then a new chat comes with its sound. The program maps no audio library for them: no
// multimedia framework, no sound-server client, no sound-file codecs; the processes that played
// them are reaped.
TEST_F(RunningProgram, NewChatSoundsLeaveNoAudioLibraryInTheProgram) {
  const auto expectNoAudioLibrary = [&] {
    const QString maps = procFile(QStringLiteral("maps"));
    ASSERT_FALSE(maps.isEmpty());
    for (const char* library : {"libQt6Multimedia", "libpulse", "libsndfile", "libasound", "libcanberra"})
      EXPECT_FALSE(maps.contains(QLatin1String(library))) << library;
  };
  ASSERT_TRUE(waitUntil([&] { return soundServer.connections() > 0; }, 30000)) << program.readAllStandardError().toStdString();
  expectNoAudioLibrary();
  EXPECT_TRUE(waitUntil([&] { return children().isEmpty(); }, 20000)) << children().toStdString();

  DemoChatSchedule chats(*fake);
  chats.addChat();  // the next chat poll, within 10 s, finds it
  ASSERT_TRUE(waitUntil([&] { return soundServer.connections() > 1; }, 30000)) << program.readAllStandardError().toStdString();
  expectNoAudioLibrary();
  EXPECT_TRUE(waitUntil([&] { return children().isEmpty(); }, 20000)) << children().toStdString();
  EXPECT_EQ(program.state(), QProcess::Running);
  // A desktop whose sound server fails stays silent.
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_FALSE(errors.contains(QStringLiteral("sound"), Qt::CaseInsensitive)) << errors.toStdString();
  EXPECT_FALSE(errors.contains(QStringLiteral("pulse"), Qt::CaseInsensitive)) << errors.toStdString();
}

class RunningProgramWithASilentSoundServer : public RunningProgram {
 protected:
  ClosingSocket& server() override { return silentServer; }
};

// A sound server that took the player and stopped answering holds the player in the sound
// library. When the program ends (here it is killed), its player ends with it, at once.
TEST_F(RunningProgramWithASilentSoundServer, ItsSoundPlayerEndsWithTheProgram) {
  ASSERT_TRUE(waitUntil([&] { return silentServer.connections() > 0; }, 30000)) << program.readAllStandardError().toStdString();
  const QStringList players = children().split(u' ', Qt::SkipEmptyParts);
  ASSERT_EQ(players.size(), 1) << children().toStdString();
  const pid_t player = static_cast<pid_t>(players.front().toLongLong());
  waitUntil([] { return false; }, 500);
  ASSERT_FALSE(processEnded(player));
  program.kill();
  program.waitForFinished();
  EXPECT_TRUE(waitUntil([&] { return processEnded(player); }, 3000));
  ::kill(player, SIGKILL);
}

}  // namespace
