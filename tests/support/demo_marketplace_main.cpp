// The fake marketplace as a program of its own, for trying the assistant without a marketplace
// account. It serves the fixtures, writes into the assistant's settings file what makes the
// assistant reach it (connect-to, ca-file and the OAuth client), prints the demo account and runs
// until it is stopped (SIGINT/SIGTERM, or "quit" on its input). Every --new-chat-every seconds
// (default 40, 0 for never) a demo customer writes: a new conversation on top of the chat list.
//
// With --state-dir it keeps its ports, its certificate and the logins it granted in that folder:
// started again with the same folder (after a crash, or killed on purpose to try the assistant
// with the marketplace gone), it is the same marketplace on the same ports, and the assistant's
// login still holds.
//
// Commands on standard input, one per line, change what the marketplace answers while it runs:
//   expire-sessions                 every web session ends (the next start shows the login window)
//   revoke-tokens                   every access token is refused
//   page <role> <path> <file>       serve a file (UTF-8) for GET on a role's path
//   router <method> <file>          answer an open-API method with the JSON of a file
//   new-chat-every <seconds>        from now on a demo customer writes every so often (0: none)
//   count <role> [<path>]           prints how many requests went to a role's host (and path)
//   quit

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "marketplace/hosts.h"
#include "support/demo_chats.h"
#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Seconds from the text of an argument, as --new-chat-every takes them; false for anything else.
bool readChatSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && seconds >= 0 && seconds < 1e6;
}

std::chrono::milliseconds chatPeriod(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

void runCommands(FakeMarketplace& fake, DemoChatSchedule& chats) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, a, b, c;
    words >> command >> a >> b >> c;
    if (command.empty()) continue;
    if (command == "quit") {
      kill(getpid(), SIGTERM);
      return;
    } else if (command == "expire-sessions") {
      fake.expireSessions();
    } else if (command == "revoke-tokens") {
      fake.revokeAccessTokens();
    } else if (command == "page" && !c.empty()) {
      fake.setPage(a, b, readFile(c));
    } else if (command == "router" && !b.empty()) {
      fake.routerMethodText(a, readFile(b));
    } else if (double seconds = 0; command == "new-chat-every" && readChatSeconds(a, seconds)) {
      chats.start(chatPeriod(seconds));
    } else if (command == "count" && !a.empty()) {
      std::cout << fake.requestsTo(a, b).size() << std::endl;
      continue;
    } else {
      std::cerr << "unknown command: " << line << "\n";
      continue;
    }
    std::cout << "ok" << std::endl;
  }
}

// The task tab lists the watched categories' tasks: a fresh home watches none, so the demo starts
// with the LOGO category watched (a list of one's own is left alone).
void writeDemoWatchList(const std::string& dataFolder) {
  const std::string folder = dataFolder + "/订单提醒";
  const std::string path = folder + "/did_az_jh.dat";
  if (fileExists(path)) return;
  ensureDirectory(folder);
  writeWholeFile(path, "LOGO|http://" + marketplaceHosts().taskHost + "/t-logo/\r\n");
}

// The folder of --state-dir: what makes a restarted demo the same marketplace.
class DemoState {
 public:
  explicit DemoState(std::string folder) : folder_(std::move(folder)) {}
  bool kept() const { return !folder_.empty(); }

  // Before the start: the ports and the certificate of the run before, and the logins it granted.
  void restore(FakeMarketplace& fake, int& plainPort, int& tlsPort) const {
    std::istringstream ports(readFile(path("ports")));
    ports >> plainPort >> tlsPort;
    TestCertificate certificate{readFile(path("ca.pem")), readFile(path("cert.pem")), readFile(path("key.pem")),
                                path("ca.pem"), {}};
    if (!certificate.caPem.empty() && !certificate.certPem.empty() && !certificate.keyPem.empty())
      fake.useCertificate(std::move(certificate));
    fake.restoreLogins(readFile(path("logins")));
  }

  // After the start: the ports and the certificate, the CA file where the assistant's settings
  // name it, and the logins whenever they change.
  void keep(FakeMarketplace& fake) const {
    const TestCertificate& certificate = *fake.certificate();
    ensureDirectory(folder_);
    write("ca.pem", certificate.caPem);
    write("cert.pem", certificate.certPem);
    write("key.pem", certificate.keyPem);
    write("ports", std::to_string(fake.plainPort()) + " " + std::to_string(fake.tlsPort()) + "\n");
    overrideSetting("ca-file", path("ca.pem"));
    fake.onLoginsChanged([this, &fake] { write("logins", fake.loginsText()); });
    write("logins", fake.loginsText());
  }

 private:
  std::string path(const char* name) const { return folder_ + "/" + name; }
  void write(const char* name, const std::string& text) const { writeWholeFile(path(name), text); }
  std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string settingsFile = settingsFilePath();
  std::string stateFolder;
  double chatSeconds = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool ok = i + 1 < argc;
    if (ok && arg == "--settings-file") {
      settingsFile = argv[++i];
    } else if (ok && arg == "--new-chat-every") {
      ok = readChatSeconds(argv[++i], chatSeconds);
    } else if (ok && arg == "--state-dir") {
      stateFolder = argv[++i];
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "usage: demo_marketplace [--settings-file <settings.ini>] [--new-chat-every <seconds>]"
                   " [--state-dir <folder>]\n";
      return 2;
    }
  }

  // Signals are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  FakeMarketplace fake(fakeMarketplaceHosts());
  const DemoState state(stateFolder);
  int plainPort = 0, tlsPort = 0;
  if (state.kept()) state.restore(fake, plainPort, tlsPort);
  if (!fake.start(plainPort, tlsPort)) {
    std::cerr << "the demo marketplace could not start its servers\n";
    return 1;
  }
  if (state.kept()) state.keep(fake);
  const size_t slash = settingsFile.rfind('/');
  if (slash != std::string::npos) ensureDirectory(settingsFile.substr(0, slash));
  for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri", "update-public-key"}) {
    writeIniValue(settingsFile, "设置", key, getSetting(key));
  }
  // The update service answers on the main site, its answer signed by the demo's own key made at
  // start (the answer names this program at the running version: up to date).
  writeIniValue(settingsFile, "设置", "update-url",
                "https://" + marketplaceHosts().mainSiteHost + "/deskwick/update.json");
  writeDemoWatchList(slash == std::string::npos ? std::string(".") : settingsFile.substr(0, slash));

  DemoChatSchedule chats(fake);
  chats.start(chatPeriod(chatSeconds));

  // One write, so a reader waiting for "settings written" finds the account with it.
  const FakeAccount& account = fake.account();
  std::ostringstream banner;
  banner << "demo marketplace on 127.0.0.1:" << fake.plainPort() << " (http) and :" << fake.tlsPort()
         << " (https)\nsettings written to " << settingsFile << "\nuser name: " << account.userName
         << "\npassword:  " << account.password << "\ncaptcha:   " << account.captcha << "\n";
  if (chatSeconds > 0) banner << "a demo customer writes every " << chatSeconds << " seconds\n";
  std::cout << banner.str() << std::flush;

  std::thread(runCommands, std::ref(fake), std::ref(chats)).detach();
  int signal = 0;
  sigwait(&stopSignals, &signal);
  chats.stop();
  fake.stop();
  return 0;
}
