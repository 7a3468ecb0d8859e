#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <optional>
#include <signal.h>

#include "gui/companions.h"
#include "gui/platform.h"
#include "gui/sound_player.h"
#include "kit_helpers.h"
#include "support/child_run.h"
#include "support/closing_socket.h"

using namespace gui;

namespace {

QByteArray resourceBytes(const QString& name) {
  QFile file(soundResourcePath(name.toStdString()));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fake player's folder and what it recorded there: one record per player run, by process id.
class FakePlayerRuns {
 public:
  explicit FakePlayerRuns(int stayMs) {
    qputenv("FAKE_SOUND_PLAYER_DIR", dir_.path().toLocal8Bit());
    qputenv("FAKE_SOUND_PLAYER_STAY_MS", QByteArray::number(stayMs));
  }
  ~FakePlayerRuns() {
    qunsetenv("FAKE_SOUND_PLAYER_DIR");
    qunsetenv("FAKE_SOUND_PLAYER_STAY_MS");
  }
  QStringList pids() const {
    QStringList names = QDir(dir_.path()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (QString& n : names) n.chop(4);
    return names;
  }
  // Waits for one more run than `before` knew of; its process id, or empty.
  QString next(const QStringList& before) const {
    QString pid;
    waitUntil([&] {
      for (const QString& p : pids())
        if (!before.contains(p)) pid = p;
      return !pid.isEmpty();
    });
    return pid;
  }
  QByteArray file(const QString& pid, const char* suffix) const {
    QFile f(dir_.path() + u'/' + pid + QString::fromLatin1(suffix));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }

 private:
  QTemporaryDir dir_;
};

// Each sound starts a player of its own with the sound's file on its standard input and the bound
// of its run; the player is reaped when it ends.
TEST(ProcessSoundPlayer, EachSoundGoesToAPlayerOfItsOwnThatIsReapedWhenItEnds) {
  FakePlayerRuns runs(0);
  std::unique_ptr<SoundPlayer> player = makeProcessSoundPlayer({.program = QStringLiteral(FAKE_SOUND_PLAYER)});
  EXPECT_FALSE(player->play("no_such_sound.wav"));
  for (int n = 1; n <= 5; ++n) {
    const QString name = QStringLiteral("sound%1.wav").arg(n);
    const QStringList before = runs.pids();
    ASSERT_TRUE(player->play(name.toStdString())) << name.toStdString();
    const QString pid = runs.next(before);
    ASSERT_FALSE(pid.isEmpty()) << name.toStdString();
    EXPECT_EQ(runs.file(pid, ".wav"), resourceBytes(name)) << name.toStdString();
    // Told the bound of its run.
    EXPECT_EQ(runs.file(pid, ".args"), QByteArray("--longest-ms\n15000\n"));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid.toLongLong()); })) << name.toStdString();
  }
  EXPECT_EQ(runs.pids().size(), 5);
}

// At most one player runs: a sound asked for while one plays is skipped (the sounds are short
// alerts; a second one adds nothing and they must not pile up), play() returns at once without
// waiting for the player, and a player that runs past its bound is killed and reaped, so the
// next sound plays.
TEST(ProcessSoundPlayer, ASoundWhileOnePlaysIsSkippedAndAPlayerPastItsBoundIsEnded) {
  FakePlayerRuns runs(60000);
  std::unique_ptr<SoundPlayer> player = makeProcessSoundPlayer(
      {.program = QStringLiteral(FAKE_SOUND_PLAYER), .longest = std::chrono::milliseconds(1000)});
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(player->play("sound1.wav"));
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_FALSE(player->play("sound2.wav"));
  const QString first = runs.next({});
  ASSERT_FALSE(first.isEmpty());
  EXPECT_FALSE(player->play("sound2.wav"));  // still playing
  EXPECT_TRUE(waitUntil([&] { return processGone(first.toLongLong()); }));
  EXPECT_GE(clock.elapsed(), 950);  // a coarse timer may fire 5 % early

  EXPECT_TRUE(player->play("sound3.wav"));
  const QString second = runs.next({first});
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(runs.file(second, ".wav"), resourceBytes(QStringLiteral("sound3.wav")));
  EXPECT_EQ(runs.pids().size(), 2);
  // A player object that goes while its player runs leaves it bounded and reaped all the same.
  player.reset();
  EXPECT_TRUE(waitUntil([&] { return processGone(second.toLongLong()); }));
}

QStringList messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }

// Without its player program the program plays nothing, says so once on stderr, and leaves no
// process behind.
TEST(ProcessSoundPlayer, WithoutThePlayerProgramNothingPlaysAndItIsSaidOnce) {
  std::unique_ptr<SoundPlayer> player = makeProcessSoundPlayer({.program = QStringLiteral("/nonexistent/deskwick-sound")});
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
  for (int i = 0; i < 3; ++i) {
    player->play("sound1.wav");
    waitUntil([&] { return messages.size() > 0; }, 2000);
  }
  qInstallMessageHandler(previous);
  ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("no sounds: /nonexistent/deskwick-sound"))) << messages[0].toStdString();
  QDir tasks(QStringLiteral("/proc/self/task"));
  EXPECT_TRUE(waitUntil([&] {
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile children(tasks.filePath(task + QStringLiteral("/children")));
      if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty()) return false;
    }
    return true;
  }));
}

// The version check: a player that answers this program's version line plays; one that is
// missing or answers anything else (an older or newer player left beside the program) is said
// once, and no sound is handed to it.
TEST(ProcessSoundPlayer, APlayerMissingOrOfAnotherVersionIsSaidOnceAndGetsNoSound) {
  QTemporaryDir dir;
  auto script = [&](const char* name, const char* body) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n") + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  };
  std::vector<std::pair<Companion, CompanionProblem>> reports;
  const CompanionReport previous = setCompanionReport([&](Companion which, CompanionProblem problem) {
    reports.emplace_back(which, problem);
  });
  struct Case {
    const char* name;
    QString program;
    std::optional<CompanionProblem> problem;
  } cases[] = {
      {"this version", QStringLiteral(DESKWICK_SOUND_PLAYER), std::nullopt},
      {"missing", dir.filePath(QStringLiteral("missing")), CompanionProblem::missing},
      {"no version line (the player before versions)", QStringLiteral(FAKE_SOUND_PLAYER), CompanionProblem::otherVersion},
      {"an older version", script("older", "echo 'deskwick-sound 1'"), CompanionProblem::otherVersion},
      {"a newer version", script("newer", "echo 'deskwick-sound 3'"), CompanionProblem::otherVersion},
      {"the line, then fails", script("fails", "echo 'deskwick-sound 2'; exit 1"), CompanionProblem::otherVersion},
      {"never answers", script("hangs", "exec sleep 30"), CompanionProblem::otherVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetCompanionReports();
    reports.clear();
    std::unique_ptr<SoundPlayer> player = makeProcessSoundPlayer({.program = c.program});
    player->check();
    player->check();  // one check is enough
    if (c.problem) {
      ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, 10000));
      EXPECT_EQ(reports, (std::vector<std::pair<Companion, CompanionProblem>>{{Companion::soundPlayer, *c.problem}}));
      EXPECT_FALSE(player->play("sound1.wav"));
      // Another player object of the same run says nothing more.
      std::unique_ptr<SoundPlayer> again = makeProcessSoundPlayer({.program = c.program});
      again->check();
      waitUntil([] { return false; }, 300);
      EXPECT_EQ(reports.size(), 1u);
    } else {
      waitUntil([] { return false; }, 1000);
      EXPECT_TRUE(reports.empty());
      EXPECT_TRUE(player->play("sound1.wav"));
    }
  }
  setCompanionReport(previous);
  resetCompanionReports();
}

// The player program itself (deskwick-sound), given bytes on its standard input.
struct PlayerRun {
  bool ended = false;  // within 30 s
  int exitCode = -1;
  QByteArray errors;
  qint64 ms = 0;
};

// `meanwhile` runs while the player does.
PlayerRun runPlayerProgram(const QByteArray& input, const QString& pulseServer,
                           const std::function<void()>& meanwhile = [] {}, const QStringList& arguments = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  process.start(QStringLiteral(DESKWICK_SOUND_PLAYER), arguments);
  process.write(input);
  process.closeWriteChannel();
  PlayerRun run;
  if (!waitUntil([&] {
        meanwhile();
        return process.state() == QProcess::NotRunning;
      }, 30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.ended = true;
  run.ms = clock.elapsed();
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.errors = process.readAllStandardError() + process.readAllStandardOutput();
  return run;
}

// A desktop without a sound server stays silent: the player ends with 1 and writes nothing,
// whether no server listens or the one that does breaks the connection.
TEST(SoundPlayerProgram, WithoutASoundServerEndsSilently) {
  QTemporaryDir dir;
  ClosingSocket closing(dir.filePath(QStringLiteral("closing")).toStdString());
  ASSERT_TRUE(closing.listening());
  for (const QString& server : {dir.filePath(QStringLiteral("none")), QString::fromStdString(closing.path())}) {
    const PlayerRun run = runPlayerProgram(resourceBytes(QStringLiteral("sound1.wav")), QStringLiteral("unix:") + server,
                                           [&] { closing.connections(); });
    EXPECT_EQ(run.exitCode, 1) << server.toStdString();
    EXPECT_EQ(run.errors, QByteArray()) << server.toStdString();
  }
  EXPECT_GE(closing.connections(), 1);
}

// What is not a PCM WAV sound is refused before any server is asked.
TEST(SoundPlayerProgram, RefusesInputThatIsNotAPcmWavSound) {
  const QByteArray wav = resourceBytes(QStringLiteral("sound1.wav"));
  ASSERT_GT(wav.size(), 44);
  QByteArray floatSamples = wav, twelveBits = wav, bigEndian = wav;
  floatSamples[20] = 3;  // the format tag
  twelveBits[34] = 12;   // bits per sample
  bigEndian.replace(0, 4, "RIFX");
  const QByteArray cases[] = {QByteArray(), "hello", floatSamples, twelveBits, bigEndian, wav.left(40)};
  for (const QByteArray& input : cases) {
    const PlayerRun run = runPlayerProgram(input, QStringLiteral("unix:/nonexistent/socket"));
    EXPECT_EQ(run.exitCode, 2) << input.left(16).toHex().toStdString();
    EXPECT_TRUE(run.errors.contains("not a PCM WAV")) << run.errors.toStdString();
  }
}

// Through a real sound server (PulseAudio with a null sink, which plays in real time) each sound
// plays to its end: the player ends with 0 after at least the sound's length.
TEST(SoundPlayerProgram, PlaysASoundToItsEndThroughASoundServer) {
  const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (pulseaudio.isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
  QTemporaryDir dir;
  const QString socket = dir.filePath(QStringLiteral("native"));
  QProcess server;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  server.setProcessEnvironment(env);
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--load=module-null-sink"),
                            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket) || server.state() == QProcess::NotRunning; }, 20000));
  ASSERT_EQ(server.state(), QProcess::Running) << server.readAll().toStdString();

  for (const QString& name : {QStringLiteral("sound1.wav"), QStringLiteral("sound4.wav")}) {
    const QByteArray wav = resourceBytes(name);
    const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    const qint64 lengthMs = (wav.size() - 44) * 1000 / rate;  // mono, 8 bits
    const PlayerRun run = runPlayerProgram(wav, QStringLiteral("unix:") + socket);
    EXPECT_EQ(run.exitCode, 0) << name.toStdString() << " " << run.errors.toStdString();
    EXPECT_GE(run.ms, lengthMs * 9 / 10) << name.toStdString();
    EXPECT_EQ(run.errors, QByteArray());
  }
  server.kill();
  server.waitForFinished();
}

// A sound server that accepts the player and then never answers holds the player inside the sound
// library: the player still ends at the bound it was given, and at once when the process that
// started it ends.
TEST(SoundPlayerProgram, ASilentSoundServerHoldsThePlayerNoLongerThanItsBoundOrItsParent) {
  QTemporaryDir dir;
  ClosingSocket silent(dir.filePath(QStringLiteral("silent")).toStdString(), true);
  ASSERT_TRUE(silent.listening());
  const QString server = QStringLiteral("unix:") + QString::fromStdString(silent.path());
  const PlayerRun bounded = runPlayerProgram(resourceBytes(QStringLiteral("sound1.wav")), server,
                                             [&] { silent.connections(); }, {QStringLiteral("--longest-ms"), QStringLiteral("1000")});
  EXPECT_EQ(silent.connections(), 1);
  ASSERT_TRUE(bounded.ended) << "held past 30 s";
  EXPECT_NE(bounded.exitCode, 0);
  EXPECT_GE(bounded.ms, 900);
  EXPECT_LT(bounded.ms, 5000);

  // Started by a shell that is then killed, with a bound far away.
  const QString sound = dir.filePath(QStringLiteral("sound.wav"));
  QFile file(sound);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(resourceBytes(QStringLiteral("sound1.wav")));
  file.close();
  QProcess parent;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), server);
  parent.setProcessEnvironment(env);
  parent.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" --longest-ms 60000 <\"$1\" & echo $!; wait"),
                                            QStringLiteral(DESKWICK_SOUND_PLAYER), sound});
  ASSERT_TRUE(waitUntil([&] { return parent.canReadLine(); }));
  const qint64 player = parent.readLine().trimmed().toLongLong();
  ASSERT_GT(player, 0);
  ASSERT_TRUE(waitUntil([&] { return silent.connections() == 2; }));
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(processEnded(static_cast<pid_t>(player)));  // held by the silent server
  parent.kill();
  parent.waitForFinished();
  EXPECT_TRUE(waitUntil([&] { return processEnded(static_cast<pid_t>(player)); }, 3000));
  ::kill(static_cast<pid_t>(player), SIGKILL);
}

}  // namespace
