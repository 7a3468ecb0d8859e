// deskwick-browser: the program's web-browser box in a process of its own. It shows one page in a
// window of its own and is driven over its standard input and output with the line protocol of
// gui/browser_protocol.h. Only the quick login uses it, so the program itself carries no web
// engine and no shared OpenGL.
//
//   deskwick-browser --title TEXT --window X,Y,W,H --view X,Y,W,H [--transient-for WINDOW-ID]
//                    [--host-resolver-rules RULES]
//
// --window is the window's place and size on the screen, --view the page's rectangle in it,
// --transient-for the X window the page belongs to (the window manager keeps it above that one),
// --host-resolver-rules the engine's host mapping (how the program's "connect-to" setting
// reaches the engine).
//
// The page follows http and https addresses only, in this one window: it starts no other program
// (no mailto: or other scheme handed to the desktop's opener) and opens no second window.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "gui/browser_protocol.h"
#include "shell/program_icon.h"

namespace {

using gui::BrowserMessage;

// Exit codes: 0 closed as asked or input ended, 2 bad command line, 3 refused to run as root,
// 4 the program broke the protocol.
constexpr int kBadUsage = 2;
constexpr int kRefusedAsRoot = 3;
constexpr int kBrokenLink = 4;

int gProtocolOut = -1;

// Writes one protocol line whole; a program that went away ends the helper.
void send(BrowserMessage message, std::string_view argument = {}) {
  const std::string line = gui::formatBrowserLine(message, argument);
  if (line.empty()) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(gProtocolOut, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      QCoreApplication::exit(0);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void sendAddress(BrowserMessage message, const QUrl& url) {
  const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
  const std::string text(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  // An address that cannot travel is reported without one: it carries no usable answer.
  send(message, gui::isWireArgument(text) && text.size() < gui::kMaxBrowserLine - 32 ? text : std::string());
}

std::optional<QRect> parseRect(const char* text) {
  int x, y, w, h;
  char tail;
  if (std::sscanf(text, "%d,%d,%d,%d%c", &x, &y, &w, &h, &tail) != 4) return std::nullopt;
  if (w <= 0 || h <= 0 || w > 10000 || h > 10000) return std::nullopt;
  return QRect(x, y, w, h);
}

struct Options {
  QString title;
  QRect window;
  QRect view;
  WId transientFor = 0;
  std::string hostResolverRules;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options o;
  bool haveWindow = false, haveView = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (name == "--title") {
      o.title = QString::fromUtf8(value);
    } else if (name == "--window" || name == "--view") {
      const std::optional<QRect> r = parseRect(value);
      if (!r) return std::nullopt;
      (name == "--window" ? o.window : o.view) = *r;
      (name == "--window" ? haveWindow : haveView) = true;
    } else if (name == "--transient-for") {
      char* end = nullptr;
      o.transientFor = static_cast<WId>(std::strtoull(value, &end, 10));
      if (end == value || *end) return std::nullopt;
    } else if (name == "--host-resolver-rules") {
      o.hostResolverRules = value;
      if (o.hostResolverRules.find('"') != std::string::npos) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!haveWindow || !haveView) return std::nullopt;
  return o;
}

// The engine refuses to run as root with its sandbox on (it would end the process with a bare
// message); turning the sandbox off for browsing the web is not ours to decide, so the helper says
// why it cannot run and the program tells the user.
bool sandboxOff() {
  if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1) return true;
  const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
  return flags.contains("--no-sandbox");
}

// Moves the protocol off the standard streams, so that nothing the engine or a library prints
// (nor a child process the engine starts) can write into it or read from it.
bool takeProtocolStreams(int& in) {
  in = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  gProtocolOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (in < 0 || gProtocolOut < 0) return false;
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(2, 1) < 0) return false;
  ::close(null);
  return true;
}

bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

// The page is plain http, so whoever sits on the path writes its links: a link to any other
// scheme would reach the desktop's opener (xdg-open) and start a program with one click.
class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // What the engine hands to the desktop is never handed on, even where a navigation slipped by.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isWebScheme(url)) return true;
    // Frames may still hold the web's own inner documents, which start nothing.
    const QString scheme = url.scheme().toLower();
    return !isMainFrame && (scheme == u"about" || scheme == u"data" || scheme == u"blob");
  }
  // target=_blank and window.open lead nowhere: the helper has one window.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class BrowserWindow : public QWidget {
 public:
  explicit BrowserWindow(const Options& o) {
    setWindowTitle(o.title);
    setFixedSize(o.window.size());
    move(o.window.topLeft());
    // Off the record: nothing of the page (cookies, cache) is written to disk.
    auto* profile = new QWebEngineProfile(this);
    view_ = new QWebEngineView(this);
    view_->setPage(new Page(profile, view_));
    view_->setGeometry(o.view);
    connect(view_, &QWebEngineView::urlChanged, this,
            [](const QUrl& url) { sendAddress(BrowserMessage::address, url); });
    // Esc anywhere in the window, also while a field of the page has the focus: the program
    // decides what it ends.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [] { send(BrowserMessage::escape); });
  }

  // The page before its profile, which is a child of this window too.
  ~BrowserWindow() override { delete view_; }

  void load(const std::string& address) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (url.isValid() && isWebScheme(url)) view_->load(url);
  }

  // The program agreed to a close (or asks for one itself).
  void closeNow() {
    agreed_ = true;
    close();
  }

  // Makes the window a dialog of the program's window `owner` (another process's X window). Qt
  // writes the transient hint only for a dialog, and only as a window shows.
  void setOwner(QWindow* owner) {
    owner_ = owner;
    setWindowFlag(Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    winId();
    applyOwner();
  }

 protected:
  // Qt makes the native window anew once the page's view needs its way of drawing, just as the
  // window shows; the new one has to be given its owner again before it is shown.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WinIdChange) applyOwner();
    return QWidget::event(e);
  }

  void closeEvent(QCloseEvent* event) override {
    if (agreed_) {
      event->accept();
      return;
    }
    // The program decides: it answers "close" or "stay".
    event->ignore();
    sendAddress(BrowserMessage::closeRequest, view_->url());
  }

 private:
  void applyOwner() {
    if (owner_ && windowHandle()) windowHandle()->setTransientParent(owner_);
  }

  QWebEngineView* view_ = nullptr;
  QWindow* owner_ = nullptr;
  bool agreed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: deskwick-browser --title TEXT --window X,Y,W,H --view X,Y,W,H "
                 "[--transient-for WINDOW-ID] [--host-resolver-rules RULES]\n");
    return kBadUsage;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Never outlive the program (its end also closes our input).
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  int protocolIn = -1;
  if (!takeProtocolStreams(protocolIn)) return kBrokenLink;
  if (::geteuid() == 0 && !sandboxOff()) {
    send(BrowserMessage::fail, "root");
    return kRefusedAsRoot;
  }

  // The engine reads its switches from QTWEBENGINE_CHROMIUM_FLAGS when that is set (and then
  // ignores those of the command line), so the mapping joins what the environment gives, quoted.
  if (!options->hostResolverRules.empty()) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " \"--host-resolver-rules=" + QByteArray::fromStdString(options->hostResolverRules) + '"';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  }
  int appArgc = 1;
  char* appArgv[] = {argv[0], nullptr};
  QApplication app(appArgc, appArgv);
  QApplication::setQuitOnLastWindowClosed(true);
  useProgramIconForWindows();

  BrowserWindow window(*options);
  if (options->transientFor && QGuiApplication::platformName() == u"xcb") {
    // The window manager keeps the page above the program's window and treats it as its dialog.
    if (QWindow* owner = QWindow::fromWinId(options->transientFor)) window.setOwner(owner);
  }

  gui::BrowserLineReader reader;
  QSocketNotifier input(protocolIn, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char bytes[4096];
    const ssize_t n = ::read(protocolIn, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // the program went away
      input.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    reader.append(std::string_view(bytes, static_cast<std::size_t>(n)));
    std::string line;
    while (reader.next(line)) {
      const gui::BrowserLine message = gui::parseBrowserLine(gui::BrowserSide::program, line);
      switch (message.message) {
        case BrowserMessage::load:
          window.load(message.argument);
          break;
        case BrowserMessage::close:
          window.closeNow();
          QCoreApplication::exit(0);
          return;
        case BrowserMessage::stay:
          break;
        case BrowserMessage::ping:
          send(BrowserMessage::pong);
          break;
        default:
          input.setEnabled(false);
          QCoreApplication::exit(kBrokenLink);
          return;
      }
    }
    if (reader.overflowed()) {
      input.setEnabled(false);
      QCoreApplication::exit(kBrokenLink);
    }
  });

  window.show();
  send(BrowserMessage::ready, std::to_string(gui::kBrowserProtocolVersion));
  return app.exec();
}
