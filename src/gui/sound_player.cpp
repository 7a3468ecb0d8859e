#include "gui/sound_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <utility>

#include "gui/companions.h"
#include "gui/ui_thread.h"

namespace gui {
namespace {

// The player's answer to --version is bounded too.
constexpr int kCheckBoundMs = 5000;
// How long after it is asked for the version check starts.
constexpr int kCheckDelayMs = 1000;

class ProcessSound : public SoundPlayer {
 public:
  explicit ProcessSound(ProcessSoundOptions options)
      : options_(std::move(options)), context_(std::make_unique<QObject>()) {
    if (options_.program.isEmpty()) options_.program = soundPlayerPath();
  }

  ~ProcessSound() override {
    // A version check answers no one once its player object is gone: it is ended with it, so that
    // no process object outlives both.
    if (QProcess* process = std::exchange(checker_, nullptr)) {
      process->disconnect();
      process->kill();
      process->waitForFinished(1000);
      delete process;
    }
  }

  bool play(const std::string& resourceName) override {
    if (!checkUiThread("SoundPlayer::play")) return false;
    if (state_ == State::missing || state_ == State::otherVersion) return false;
    const QString path = soundResourcePath(resourceName);
    if (path.isEmpty() || player_) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray sound = file.readAll();

    // The process object goes when the player has ended (which reaps it), whether or not this
    // player object is still there; until then a timer bounds its run.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, context_.get(), [this, process] { ended(process); });
    QObject::connect(process, &QProcess::errorOccurred, context_.get(), [this, process](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      if (!warned_) qWarning("no sounds: %s: %s", qPrintable(options_.program), qPrintable(process->errorString()));
      warned_ = true;
      reportCompanionProblem(Companion::soundPlayer, CompanionProblem::missing);
      ended(process);
    });
    // A timer of the process's own, so that none is left waiting once the process is gone.
    auto* bound = new QTimer(process);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, process, &QProcess::kill);
    bound->start(options_.longest);
    player_ = process;
    process->setProcessEnvironment(startedProgramEnvironment());
    process->start(options_.program,
                   {QString::fromLatin1(kSoundPlayerLongestOption), QString::number(options_.longest.count())});
    if (player_ != process) return false;  // it could not be started
    process->write(sound);
    process->closeWriteChannel();
    return true;
  }

  void check() override {
    if (!checkUiThread("SoundPlayer::check") || checkAsked_ || state_ != State::unchecked) return;
    checkAsked_ = true;
    // Not at once: a process started while the first window is made delays its showing (by some
    // 25 ms). The first sound comes later still.
    QTimer::singleShot(kCheckDelayMs, context_.get(), [this] { startCheck(); });
  }

  void startCheck() {
    if (checker_ || state_ != State::unchecked) return;
    auto* process = new QProcess;
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, context_.get(), [this, process](int code, QProcess::ExitStatus how) {
      const QByteArray answer = process->readAllStandardOutput();
      const bool same = how == QProcess::NormalExit && code == 0 && answer == QByteArray(kSoundPlayerVersionLine) + '\n';
      checked(process, same ? State::ok : State::otherVersion);
    });
    QObject::connect(process, &QProcess::errorOccurred, context_.get(), [this, process](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) checked(process, State::missing);
    });
    auto* bound = new QTimer(process);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, process, &QProcess::kill);
    bound->start(kCheckBoundMs);
    checker_ = process;
    process->setProcessEnvironment(startedProgramEnvironment());
    process->start(options_.program, {QString::fromLatin1(kSoundPlayerVersionOption)});
    if (checker_ == process) process->closeWriteChannel();
  }

  void stop() override {
    if (!checkUiThread("SoundPlayer::stop")) return;
    for (QProcess* process : {player_, checker_}) {
      if (!process || process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished(1000);
    }
  }

 private:
  enum class State { unchecked, ok, missing, otherVersion };

  void ended(QProcess* process) {
    if (player_ == process) player_ = nullptr;
  }

  void checked(QProcess* process, State state) {
    if (checker_ != process) return;
    checker_ = nullptr;
    state_ = state;
    if (state == State::missing) reportCompanionProblem(Companion::soundPlayer, CompanionProblem::missing);
    if (state == State::otherVersion) reportCompanionProblem(Companion::soundPlayer, CompanionProblem::otherVersion);
  }

  ProcessSoundOptions options_;
  std::unique_ptr<QObject> context_;  // receiver of the players' reports; goes with this object
  QProcess* player_ = nullptr;        // the player running now
  QProcess* checker_ = nullptr;       // the version check running now
  State state_ = State::unchecked;
  bool checkAsked_ = false;
  bool warned_ = false;
};

}  // namespace

QString soundPlayerPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/deskwick-sound"); }

std::unique_ptr<SoundPlayer> makeProcessSoundPlayer(ProcessSoundOptions options) {
  return std::make_unique<ProcessSound>(std::move(options));
}

}  // namespace gui
