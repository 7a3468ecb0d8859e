#include "gui/helper_browser.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "gui/companions.h"
#include "util/settings.h"
#include "util/text.h"

namespace gui {
namespace {

// A helper asked to close gets this long before it is killed.
constexpr int kEndGraceMs = 5000;

QString rectText(const QRect& r) {
  return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool isHostText(const std::string& text, bool address) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool ok = std::isalnum(b) || c == '.' || c == '-' || (!address && c == '*') ||
                    (address && (c == ':' || c == '[' || c == ']'));
    if (!ok) return false;
  }
  return true;
}

bool isPortText(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

QString browserHelperPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/deskwick-browser");
}

std::string hostResolverRules(const std::string& connectTo) {
  std::string rules;
  for (std::string entry : splitText(replaceText(connectTo, ",", ";"), ";")) {
    entry = trimBlanks(entry);
    // host:port:address:port, the address possibly a bracketed IPv6 address.
    const std::size_t first = entry.find(':');
    const std::size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
    const std::size_t last = entry.rfind(':');
    if (second == std::string::npos || last <= second) continue;
    const std::string host = entry.substr(0, first);
    const std::string port = entry.substr(first + 1, second - first - 1);
    const std::string address = entry.substr(second + 1, last - second - 1);
    const std::string toPort = entry.substr(last + 1);
    if (!isHostText(host, false) || !isPortText(port) || !isHostText(address, true) || !isPortText(toPort))
      continue;
    if (!rules.empty()) rules += ",";
    rules += "MAP " + host + ":" + port + " " + address + ":" + toPort;
  }
  return rules;
}

HelperBrowser::HelperBrowser(HelperBrowserOptions options)
    : options_(std::move(options)), context_(std::make_unique<QObject>()) {
  if (options_.program.isEmpty()) options_.program = browserHelperPath();
}

HelperBrowser::~HelperBrowser() {
  context_.reset();  // no more reports from the process
  if (!process_) return;
  if (process_->state() == QProcess::NotRunning) {
    delete process_;
    return;
  }
  // The helper ends on "close" and on the end of its input; the process object lives on until
  // then, and kills it should it hang.
  if (!closing_) send(BrowserMessage::close);
  process_->closeWriteChannel();
  QProcess* process = process_;
  process->setParent(QCoreApplication::instance());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QTimer::singleShot(kEndGraceMs, process, [process] { process->kill(); });
}

void HelperBrowser::setWindow(const BrowserWindowPlace& place) { place_ = place; }

qint64 HelperBrowser::processId() const {
  return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

void HelperBrowser::load(const QString& url) {
  if (failed_ || closing_) return;
  if (!process_) start();
  address_ = url;
  const QByteArray encoded = QUrl(url).toEncoded(QUrl::FullyEncoded);
  send(BrowserMessage::load, std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

void HelperBrowser::close() {
  if (!process_ || closing_ || failed_) return;
  closing_ = true;
  send(BrowserMessage::close);
}

void HelperBrowser::stay() {
  if (process_ && !closing_ && !failed_) send(BrowserMessage::stay);
}

void HelperBrowser::start() {
  process_ = new QProcess;
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args = {QStringLiteral("--title"), place_.title, QStringLiteral("--window"),
                      rectText(place_.window.isValid() ? place_.window : QRect(0, 0, 800, 600)),
                      QStringLiteral("--view"),
                      rectText(place_.view.isValid() ? place_.view : QRect(QPoint(0, 0), place_.window.size()))};
  if (place_.owner && QGuiApplication::platformName() == u"xcb") {
    args << QStringLiteral("--transient-for") << QString::number(place_.owner->window()->winId());
  }
  const std::string rules = hostResolverRules(options_.connectTo);
  if (!rules.empty()) args << QStringLiteral("--host-resolver-rules") << QString::fromStdString(rules);

  QObject* context = context_.get();
  QObject::connect(process_, &QProcess::readyReadStandardOutput, context, [this] { readOutput(); });
  QObject::connect(process_, &QProcess::finished, context, [this] { processEnded(); });
  QObject::connect(process_, &QProcess::errorOccurred, context, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) fail(BrowserFailure::cannotStart);
  });
  QTimer::singleShot(options_.startTimeout, context, [this] {
    if (!ready_) fail(BrowserFailure::noAnswer);
  });
  auto* pinger = new QTimer(context);
  pinger->setInterval(std::max(options_.pingInterval, std::chrono::milliseconds(1)));
  QObject::connect(pinger, &QTimer::timeout, context, [this] { ping(); });
  pinger->start();
  process_->setProcessEnvironment(startedProgramEnvironment());
  process_->start(options_.program, args);
}

void HelperBrowser::send(BrowserMessage message, std::string_view argument) {
  // Before the helper named its version only the first version's words go.
  if (!helperKnows(message, std::max(version_, 1))) return;
  const std::string line = formatBrowserLine(message, argument);
  if (process_ && !line.empty()) process_->write(line.data(), static_cast<qint64>(line.size()));
}

// Counted in ticks rather than by the clock: after the program itself was held up, the helper's
// answers waiting in the pipe are read before another tick comes.
void HelperBrowser::ping() {
  // A helper that knows no ping cannot be asked whether it hangs: it is left to its own end.
  if (!ready_ || failed_ || closing_ || !helperKnows(BrowserMessage::ping, version_)) return;
  const auto interval = std::max(options_.pingInterval, std::chrono::milliseconds(1));
  const auto limit = std::max<long long>(1, options_.answerTimeout / interval);
  if (++unanswered_ > limit) {
    fail(BrowserFailure::noAnswer);
    return;
  }
  send(BrowserMessage::ping);
}

void HelperBrowser::readOutput() {
  if (!process_) return;
  const QByteArray bytes = process_->readAllStandardOutput();
  if (failed_) return;
  reader_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  std::string text;
  while (!failed_ && reader_.next(text)) {
    unanswered_ = 0;
    const BrowserLine line = parseBrowserLine(BrowserSide::helper, text);
    switch (line.message) {
      case BrowserMessage::ready:
        if (ready_) break;
        ready_ = true;
        version_ = readyVersion(line);
        if (version_ != kBrowserProtocolVersion)
          reportCompanionProblem(Companion::browserHelper, CompanionProblem::otherVersion);
        // Reported from the event loop, as failures are: the handler may change the box.
        QTimer::singleShot(0, context_.get(), [this] {
          if (onShown) onShown();
        });
        break;
      case BrowserMessage::pong:
        break;
      case BrowserMessage::escape:
        // From the event loop: the handler may end the box, and with it this engine.
        QTimer::singleShot(0, context_.get(), [this] {
          if (onEscape && !closing_ && !failed_) onEscape();
        });
        break;
      case BrowserMessage::address:
      case BrowserMessage::closeRequest:
        // Kept as the helper wrote it: the engine's own form of the address, fully encoded, so
        // what reads it sees exactly where the page is.
        address_ = QString::fromLatin1(line.argument.data(), static_cast<qsizetype>(line.argument.size()));
        if (line.message == BrowserMessage::closeRequest && !closing_ && onCloseRequest) onCloseRequest();
        break;
      case BrowserMessage::fail:
        if (line.argument == "root") {
          refusedAsRoot_ = true;  // reported when the helper has ended
          break;
        }
        fail(BrowserFailure::noAnswer);
        break;
      default:
        fail(BrowserFailure::noAnswer);
        break;
    }
  }
  if (reader_.overflowed()) fail(BrowserFailure::noAnswer);
}

void HelperBrowser::processEnded() {
  readOutput();  // what it wrote last
  if (closing_) return;
  fail(refusedAsRoot_ ? BrowserFailure::refusedAsRoot : BrowserFailure::ended);
}

void HelperBrowser::fail(BrowserFailure why) {
  if (failed_) return;
  failed_ = true;
  if (process_ && process_->state() != QProcess::NotRunning) process_->kill();
  // Reported from the event loop: the handler may destroy the box, and with it this engine.
  QTimer::singleShot(0, context_.get(), [this, why] {
    if (onFailed) onFailed(why);
  });
}

BrowserFactory helperBrowserFactory() {
  return [](QWidget*) -> std::unique_ptr<BrowserEngine> {
    HelperBrowserOptions options;
    options.connectTo = getSetting("connect-to", "");
    return std::make_unique<HelperBrowser>(std::move(options));
  };
}

}  // namespace gui
