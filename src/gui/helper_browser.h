#pragma once
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "gui/browser_protocol.h"
#include "gui/platform.h"

class QObject;
class QProcess;

// The program's web-browser box: the page shows in a window of the browser helper program
// (deskwick-browser), started with the first address and ended when the box goes. The two talk
// over the helper's standard input and output (browser_protocol.h); what the helper writes is
// checked as untrusted input. A helper that cannot start, ends on its own, breaks the protocol,
// does not show its window in time or, once shown, stops answering the program's pings is
// reported once through onFailed, ended, and then left alone. The helper names its protocol
// version when its window shows: the engine writes it only the words that version knows, and a
// helper of another version is reported (companions.h).
namespace gui {

struct HelperBrowserOptions {
  QString program;  // the helper's path; empty: deskwick-browser next to the running program
  std::chrono::milliseconds startTimeout{30000};  // until the helper's window shows
  // Once it shows: a ping this often, and a helper silent for about answerTimeout has hung.
  std::chrono::milliseconds pingInterval{2000};
  std::chrono::milliseconds answerTimeout{10000};
  std::string connectTo;  // the "connect-to" setting's text, handed to the helper's engine
};

class HelperBrowser : public BrowserEngine {
 public:
  explicit HelperBrowser(HelperBrowserOptions options);
  // Asks a running helper to close; one that does not end within seconds is killed.
  ~HelperBrowser() override;

  QWidget* widget() override { return nullptr; }
  void setWindow(const BrowserWindowPlace& place) override;
  void load(const QString& url) override;
  QString address() const override { return address_; }
  void close() override;
  void stay() override;

  // The helper's process id while it runs, else 0.
  qint64 processId() const;
  // True once the helper's window shows.
  bool ready() const { return ready_; }
  // The helper's protocol version, once its window shows (0 before).
  int helperVersion() const { return version_; }

 private:
  void start();
  void readOutput();
  void processEnded();
  void send(BrowserMessage message, std::string_view argument = {});
  void fail(BrowserFailure why);
  void ping();

  HelperBrowserOptions options_;
  BrowserWindowPlace place_;
  std::unique_ptr<QObject> context_;  // receiver of the process's signals; goes with the engine
  QProcess* process_ = nullptr;
  BrowserLineReader reader_;
  QString address_;
  bool ready_ = false;
  int version_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  bool refusedAsRoot_ = false;
  int unanswered_ = 0;  // pings since the helper last wrote a line
};

// HelperBrowser's default program: deskwick-browser in the running program's folder.
QString browserHelperPath();

// Chromium host-resolver rules ("MAP host:port address:port, ...") from a "connect-to" setting's
// text ("host:port:address:port" entries separated by ";" or ","). Entries with characters no
// host name or address has are left out.
std::string hostResolverRules(const std::string& connectTo);

}  // namespace gui
