#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "gui/browser_protocol.h"
#include "gui/companions.h"
#include "gui/helper_browser.h"
#include "kit_helpers.h"
#include "support/fake_server.h"

using namespace gui;

namespace {

// A word is read only from the side that may write it, so "ready" from the program or "load" from
// the helper comes back invalid, and every invalid line must carry an empty argument. "ready"
// takes at most one unsigned number, and "ready 1234567" is refused. An address fails on a blank,
// a control byte, a trailing carriage return, non-ASCII bytes, or a kMaxBrowserLine-long argument.
TEST(BrowserProtocol, EachSideReadsOnlyTheOtherSidesWellFormedLines) {
  // argument is the expected argument text; it is empty where the line has none or is invalid.
  struct Case {
    BrowserSide from;
    std::string line;
    BrowserMessage message;
    const char* argument;
  } cases[] = {
      {BrowserSide::helper, "ready", BrowserMessage::ready, ""},
      {BrowserSide::helper, "ready 2", BrowserMessage::ready, "2"},
      {BrowserSide::helper, "ready 17", BrowserMessage::ready, "17"},
      {BrowserSide::helper, "address http://a.test/cb?state=1&code=x%20y", BrowserMessage::address,
       "http://a.test/cb?state=1&code=x%20y"},
      {BrowserSide::helper, "address", BrowserMessage::address, ""},
      {BrowserSide::helper, "close-request http://a.test/", BrowserMessage::closeRequest, "http://a.test/"},
      {BrowserSide::helper, "escape", BrowserMessage::escape, ""},
      {BrowserSide::helper, "fail root", BrowserMessage::fail, "root"},
      {BrowserSide::program, "load http://a.test/", BrowserMessage::load, "http://a.test/"},
      {BrowserSide::program, "close", BrowserMessage::close, ""},
      {BrowserSide::program, "stay", BrowserMessage::stay, ""},
      {BrowserSide::program, "ping", BrowserMessage::ping, ""},
      {BrowserSide::helper, "pong", BrowserMessage::pong, ""},
      // What is not the protocol.
      {BrowserSide::helper, "ready now", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "ready 2 3", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "ready -2", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "ready 1234567", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "address http://a b", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "address ", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "address http://\xE4\xBD\xA0.test/", BrowserMessage::invalid, ""},
      {BrowserSide::helper, std::string("address http://a.test/\x01"), BrowserMessage::invalid, ""},
      {BrowserSide::helper, "address http://a.test/\r", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "fail", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "load http://a.test/", BrowserMessage::invalid, ""},  // the program's word
      {BrowserSide::program, "ready", BrowserMessage::invalid, ""},               // the helper's word
      {BrowserSide::program, "load", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "ping", BrowserMessage::invalid, ""},
      {BrowserSide::program, "pong", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "pong now", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "escape now", BrowserMessage::invalid, ""},
      {BrowserSide::program, "escape", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "READY", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "", BrowserMessage::invalid, ""},
      {BrowserSide::helper, "address " + std::string(kMaxBrowserLine, 'a'), BrowserMessage::invalid, ""},
  };
  // The trace keeps only the first 60 characters, so the kMaxBrowserLine case does not flood the
  // failure output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    const BrowserLine line = parseBrowserLine(c.from, c.line);
    EXPECT_EQ(line.message, c.message);
    EXPECT_EQ(line.argument, c.argument);
  }
}

// A helper of the first version ("ready" without one) knows no "ping"; the program's other words
// every version knows, and the helper's words are not the program's to write.
TEST(BrowserProtocol, EachVersionKnowsItsWords) {
  // A bare "ready" counts as version 1. The formatted line below pins kBrowserProtocolVersion to
  // 2.
  EXPECT_EQ(readyVersion(parseBrowserLine(BrowserSide::helper, "ready")), 1);
  EXPECT_EQ(readyVersion(parseBrowserLine(BrowserSide::helper, "ready 2")), 2);
  EXPECT_EQ(formatBrowserLine(BrowserMessage::ready, std::to_string(kBrowserProtocolVersion)), "ready 2\n");
  // load, close and stay must be known to version 1 and the current version alike, so the program
  // may send them to any helper.
  for (BrowserMessage word : {BrowserMessage::load, BrowserMessage::close, BrowserMessage::stay}) {
    EXPECT_TRUE(helperKnows(word, 1));
    EXPECT_TRUE(helperKnows(word, kBrowserProtocolVersion));
  }
  // ping is known from version 2 on, including a newer 3. pong is the helper's own word, so no
  // helper is expected to know it.
  EXPECT_FALSE(helperKnows(BrowserMessage::ping, 1));
  EXPECT_TRUE(helperKnows(BrowserMessage::ping, 2));
  EXPECT_TRUE(helperKnows(BrowserMessage::ping, 3));
  EXPECT_FALSE(helperKnows(BrowserMessage::pong, kBrowserProtocolVersion));
}

// formatBrowserLine returns an empty string whenever the line cannot be written: an argument with
// a blank, or with a newline that would read as a second line, a word that needs an argument sent
// without one, an argument on a word that takes none, a line at kMaxBrowserLine or longer, or
// invalid. Percent escapes pass through unchanged.
TEST(BrowserProtocol, OnlyWhatCanTravelIsWritten) {
  EXPECT_EQ(formatBrowserLine(BrowserMessage::load, "http://a.test/?a=1&b=%22"), "load http://a.test/?a=1&b=%22\n");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::address), "address\n");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::close), "close\n");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::load, "http://a b"), "");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::load, "http://a.test/\nclose"), "");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::load), "");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::close, "now"), "");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::load, std::string(kMaxBrowserLine, 'a')), "");
  EXPECT_EQ(formatBrowserLine(BrowserMessage::invalid), "");
}

// The reader keeps partial input across appends: "rea" alone yields nothing, the second append
// completes "ready" and the address, and the trailing "clo" waits for its newline.
TEST(BrowserProtocol, ReaderCutsLinesAcrossReadsAndBoundsAnUnfinishedOne) {
  BrowserLineReader reader;
  std::string line;
  reader.append("rea");
  EXPECT_FALSE(reader.next(line));
  reader.append("dy\naddress http://a.test/\nclo");
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "ready");
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "address http://a.test/");
  EXPECT_FALSE(reader.next(line));
  EXPECT_FALSE(reader.overflowed());

  // A line that never ends is not kept growing.
  BrowserLineReader flood;
  // Forty appends of 1024 bytes give 40960 bytes with no newline, which must mark the reader
  // overflowed. After that it yields nothing, not even the complete "ready" that follows.
  for (int i = 0; i < 40; ++i) flood.append(std::string(1024, 'a'));
  EXPECT_TRUE(flood.overflowed());
  flood.append("\nready\n");
  EXPECT_FALSE(flood.next(line));
}

// hostResolverRules turns a connect-to list into comma-separated MAP rules, with entries split on
// ';' or ',' and blanks trimmed. For example, "a.test:443:[::1]:8443" becomes "MAP a.test:443
// [::1]:8443". Any entry without its last port, with a blank or quote in it, or with a port such
// as "http" or 99999999 is dropped, while valid entries beside it stay.
TEST(HelperBrowser, ConnectToBecomesTheEnginesHostResolverRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.zbj.com:80:127.0.0.1:5000; b.zbj.com:443:127.0.0.1:5001",
       "MAP a.zbj.com:80 127.0.0.1:5000,MAP b.zbj.com:443 127.0.0.1:5001"},
      {" , a.zbj.com:80:127.0.0.1:5000 ,", "MAP a.zbj.com:80 127.0.0.1:5000"},
      {"a.test:443:[::1]:8443", "MAP a.test:443 [::1]:8443"},
      {"", ""},
      // Entries no host name or address is made of are left out, whatever they hold.
      {"a.test:80:127.0.0.1", ""},
      {"a test:80:127.0.0.1:1", ""},
      {"a.test:80:127.0.0.1:1\" --no-sandbox", ""},
      {"a.test:http:127.0.0.1:1", ""},
      {"a.test:80:127.0.0.1:1;b.test:80:1.2.3.4:99999999", "MAP a.test:80 127.0.0.1:1"},
  };
  for (const auto& [connectTo, rules] : cases) EXPECT_EQ(hostResolverRules(connectTo), rules) << connectTo;
}

// The engine against helper programs: stand-ins written as shell scripts for what a helper may
// do wrong, and the real one.
class HelperBrowserTest : public KitTest {
 protected:
  // A stand-in helper program that runs `body` (sh); $DIR is the test's folder.
  QString script(const std::string& body) {
    const QString path = dir.filePath(QStringLiteral("helper%1.sh").arg(++scripts));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\nDIR='" + dir.path().toStdString() + "'\n" + body + "\n").c_str());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  // startTimeout bounds the wait for the helper's ready, and answerTimeout bounds its silence.
  // Pings go out at a tenth of answerTimeout, so 500 ms gives one every 50 ms. The window place is
  // set before any load.
  std::unique_ptr<HelperBrowser> make(const QString& program, int startTimeoutMs = 30000,
                                      std::string connectTo = {}, int answerTimeoutMs = 10000) {
    HelperBrowserOptions options;
    options.program = program;
    options.startTimeout = std::chrono::milliseconds(startTimeoutMs);
    options.connectTo = std::move(connectTo);
    options.pingInterval = std::chrono::milliseconds(answerTimeoutMs / 10);
    options.answerTimeout = std::chrono::milliseconds(answerTimeoutMs);
    auto engine = std::make_unique<HelperBrowser>(options);
    // Only the count and the latest reason are kept, so "reported once" is checked as failures ==
    // 1.
    engine->onFailed = [this](BrowserFailure why) {
      ++failures;
      failure = why;
    };
    BrowserWindowPlace place;
    place.title = QStringLiteral("快捷授权");
    place.window = QRect(20, 20, 480, 360);
    place.view = QRect(-8, 0, 488, 340);
    engine->setWindow(place);
    return engine;
  }

  std::string fileText(const char* name) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  QTemporaryDir dir;
  int scripts = 0;
  // Written by the onFailed of every engine made here, so a test that makes several engines resets
  // these between cases.
  int failures = 0;
  std::optional<BrowserFailure> failure;
};

TEST_F(HelperBrowserTest, CloseRequestsAreAnsweredAndTheLastAddressIsKept) {
  auto engine = make(script(
      "read load; echo \"$load\" > \"$DIR/load\"\n"
      "echo ready\n"
      "echo 'address http://a.test/page'\n"
      "echo 'close-request http://cb.test/done?state=1&code=one'\n"
      "read a; echo \"$a\" >> \"$DIR/answers\"\n"
      "echo 'close-request http://cb.test/done?state=1&code=two'\n"
      "read a; echo \"$a\" >> \"$DIR/answers\"\n"));
  std::vector<QString> asked;
  engine->onCloseRequest = [&] {
    asked.push_back(engine->address());
    if (asked.size() == 1)
      engine->stay();
    else
      engine->close();
  };
  engine->load(QStringLiteral("http://a.test/start?q=a b"));
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked[0], QStringLiteral("http://cb.test/done?state=1&code=one"));
  EXPECT_EQ(asked[1], QStringLiteral("http://cb.test/done?state=1&code=two"));
  // processId() returning 0 marks that the helper has ended; with no failure counted, it ended on
  // close.
  ASSERT_TRUE(waitUntil([&] { return engine->processId() == 0; }));
  // The blank in the requested address must arrive as %20.
  EXPECT_EQ(fileText("load"), "load http://a.test/start?q=a%20b\n");
  EXPECT_EQ(fileText("answers"), "stay\nclose\n");
  EXPECT_EQ(failures, 0);  // it ended because it was asked to
}

TEST_F(HelperBrowserTest, AHelperThatAnswersItsPingsRunsOnAndReportsItsWindowOnce) {
  auto engine = make(script(
                         "read load; echo ready 2; echo ready 2\n"
                         "while read line; do echo \"$line\" >> \"$DIR/heard\"; [ \"$line\" = ping ] && echo pong; done"),
                     30000, {}, 500);
  int shown = 0;
  engine->onShown = [&] { ++shown; };
  engine->load(QStringLiteral("http://a.test/"));
  // Ten times the time a silent helper gets.
  waitUntil([] { return false; }, 5000);
  EXPECT_EQ(failures, 0);
  EXPECT_GT(engine->processId(), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_GE(fileText("heard").size(), 10 * std::string("ping\n").size());
}

// Lines the helper may not write (an unknown word, the program's "load", an address with a blank,
// a 40000-byte line) all count as noAnswer. exec sleep keeps those scripts alive, so only the
// engine can end them. The shortened timeouts apply to the cases where silence is the cause.
TEST_F(HelperBrowserTest, AHelperThatMisbehavesIsReportedOnceAndStopped) {
  struct Case {
    const char* name;
    std::string body;  // empty: no such program
    BrowserFailure why;
    int startTimeoutMs = 30000;
    int answerTimeoutMs = 10000;
  } cases[] = {
      {"no such program", "", BrowserFailure::cannotStart},
      {"ends before its window shows", "exit 1", BrowserFailure::ended},
      {"ends on its own", "echo ready; exit 0", BrowserFailure::ended},
      {"refuses root", "echo 'fail root'; exit 3", BrowserFailure::refusedAsRoot},
      {"unknown word", "echo ready; echo hello; exec sleep 30", BrowserFailure::noAnswer},
      {"the program's word", "echo 'load http://a.test/'; exec sleep 30", BrowserFailure::noAnswer},
      {"blank in an address", "echo ready; echo 'address http://a b'; exec sleep 30", BrowserFailure::noAnswer},
      {"endless line", "echo ready; head -c 40000 /dev/zero | tr '\\000' a; exec sleep 30", BrowserFailure::noAnswer},
      {"never shows its window", "exec sleep 30", BrowserFailure::noAnswer, 500},
      {"stops answering once shown", "read load; echo ready 2; exec sleep 30", BrowserFailure::noAnswer, 30000, 500},
  };
  // After its single report the engine must have ended the process. A further 100 ms wait then
  // checks that no second report and no close request follow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures = 0;
    failure.reset();
    // An empty body names a path in the folder that no script ever takes, so the engine cannot
    // start it.
    const QString program = c.body.empty() ? dir.filePath(QStringLiteral("missing")) : script(c.body);
    auto engine = make(program, c.startTimeoutMs, {}, c.answerTimeoutMs);
    bool closeAsked = false;
    engine->onCloseRequest = [&] { closeAsked = true; };
    engine->load(QStringLiteral("http://a.test/"));
    ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
    EXPECT_EQ(failure, c.why);
    // Stopped: its process is gone, and nothing more is reported.
    EXPECT_TRUE(waitUntil([&] { return engine->processId() == 0; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(closeAsked);
  }
}

// The previous release's helper says "ready" without a version and breaks the link on any word it
// does not know, "ping" among them: it is never pinged, so the page stays until it is closed, and
// it is said once (over every box of the run) to be of another version.
TEST_F(HelperBrowserTest, AHelperOfThePreviousReleaseIsNeverPingedAndIsSaidOnce) {
  // Reports go to a recorder for this test, and the previous reporter is kept to be put back at
  // the end. Clearing earlier reports first lets the once-only report be counted here.
  std::vector<std::pair<Companion, CompanionProblem>> reports;
  const CompanionReport previous = setCompanionReport([&](Companion which, CompanionProblem problem) {
    reports.emplace_back(which, problem);
  });
  resetCompanionReports();
  const QString previousRelease = script(
      "echo ready\n"
      "while read word rest; do echo \"$word\" >> \"$DIR/heard\"\n"
      "  case \"$word\" in load|stay) ;; close) exit 0 ;; *) exit 4 ;; esac\n"
      "done");
  // Each of the two engines must read version 1 from the bare ready, run five seconds without
  // failing, and end on close. A log of only load and close for both shows that no ping was sent.
  for (int box = 0; box < 2; ++box) {
    SCOPED_TRACE(box);
    auto engine = make(previousRelease, 30000, {}, 500);
    engine->load(QStringLiteral("http://a.test/"));
    ASSERT_TRUE(waitUntil([&] { return engine->ready(); }));
    EXPECT_EQ(engine->helperVersion(), 1);
    // Ten times the time a silent helper of this version gets.
    waitUntil([] { return false; }, 5000);
    EXPECT_EQ(failures, 0);
    const qint64 pid = engine->processId();
    EXPECT_GT(pid, 0);
    engine->close();
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(fileText("heard"), "load\nclose\nload\nclose\n");
  EXPECT_EQ(reports, (std::vector<std::pair<Companion, CompanionProblem>>{
                         {Companion::browserHelper, CompanionProblem::otherVersion}}));

  // A newer helper is pinged (it knows this program's words) and is said to be another version.
  resetCompanionReports();
  reports.clear();
  // "ready 3" is newer than kBrowserProtocolVersion, and helperKnows(ping, 3) holds, so this
  // helper is pinged; the test waits for a ping in its log.
  auto newer = make(script("read load; echo ready 3\n"
                           "while read line; do echo \"$line\" >> \"$DIR/newer\"; [ \"$line\" = ping ] && echo pong; done"),
                    30000, {}, 500);
  newer->load(QStringLiteral("http://a.test/"));
  ASSERT_TRUE(waitUntil([&] { return fileText("newer").find("ping") != std::string::npos; }));
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(reports, (std::vector<std::pair<Companion, CompanionProblem>>{
                         {Companion::browserHelper, CompanionProblem::otherVersion}}));
  // Restores the earlier reporter and clears the reports, so later tests start with nothing said.
  setCompanionReport(previous);
  resetCompanionReports();
}

#ifdef DESKWICK_BROWSER_HELPER
// Path of the real helper, given at build time; the tests below exist only when the macro is
// defined.
const QString kHelper = QStringLiteral(DESKWICK_BROWSER_HELPER);

// The server listens only on the local port, so a request reaching it with the named Host and the
// full query shows that the resolver rule routed the host without rewriting the address.
TEST_F(HelperBrowserTest, RealHelperShowsAMappedHostsPageAndEndsWhenClosed) {
  FakeServer server;
  server.route("GET", "/oauth/callback", FakeResponse::text("<html><body>授权完成</body></html>"));
  ASSERT_TRUE(server.start());
  // The address keeps its own host name; connect-to sends it to the local server.
  auto engine = make(kHelper, 30000, "cb.deskwick.test:80:127.0.0.1:" + std::to_string(server.port()));
  const QString address = QStringLiteral("http://cb.deskwick.test/oauth/callback?state=1&code=abc");
  engine->load(address);
  ASSERT_TRUE(waitUntil([&] { return engine->ready() && server.requestCount() > 0; }));
  EXPECT_EQ(engine->helperVersion(), kBrowserProtocolVersion);
  EXPECT_EQ(server.requests().front().target, "/oauth/callback?state=1&code=abc");
  EXPECT_EQ(server.requests().front().header("Host"), "cb.deskwick.test");
  EXPECT_EQ(engine->address(), address);
  const qint64 pid = engine->processId();
  ASSERT_GT(pid, 0);
  engine->close();
  EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
  EXPECT_EQ(failures, 0);

  // A helper still running when its box goes is ended too.
  auto other = make(kHelper);
  other->load(address);
  ASSERT_TRUE(waitUntil([&] { return other->ready(); }));
  const qint64 otherPid = other->processId();
  // Destroying the engine while its helper still runs must end that process too.
  other.reset();
  EXPECT_TRUE(waitUntil([&] { return processGone(otherPid); }));
}

// SIGKILL cannot be caught, so the helper ends without a word, and the engine must report ended
// from the exit alone.
TEST_F(HelperBrowserTest, RealHelperThatDiesIsReported) {
  auto engine = make(kHelper);
  engine->load(QStringLiteral("about:blank"));
  ASSERT_TRUE(waitUntil([&] { return engine->ready(); }));
  ASSERT_EQ(::kill(static_cast<pid_t>(engine->processId()), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
  EXPECT_EQ(failure, BrowserFailure::ended);
}

// After four seconds of answered pings (one every 300 ms), SIGSTOP freezes the helper so it can no
// longer pong. With a 3000 ms answer timeout the engine must report noAnswer and then end the
// stopped process.
TEST_F(HelperBrowserTest, RealHelperThatHangsIsEndedAndReported) {
  auto engine = make(kHelper, 30000, {}, 3000);
  engine->load(QStringLiteral("about:blank"));
  ASSERT_TRUE(waitUntil([&] { return engine->ready(); }));
  const qint64 pid = engine->processId();
  // Answering, it runs on.
  waitUntil([] { return false; }, 4000);
  ASSERT_EQ(failures, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
  EXPECT_EQ(failure, BrowserFailure::noAnswer);
  EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
}

// Clearing QTWEBENGINE_CHROMIUM_FLAGS before load starts the helper with the flags unset. They are
// put back right after load so later tests keep them. The helper must answer "fail root", which is
// seen as refusedAsRoot.
TEST_F(HelperBrowserTest, RealHelperRefusesRootWithItsSandboxOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // The tests run the engine as root with its sandbox off; the program never turns it off.
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  auto engine = make(kHelper);
  engine->load(QStringLiteral("about:blank"));
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
  EXPECT_EQ(failure, BrowserFailure::refusedAsRoot);
}
#endif

}  // namespace
