#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop_windows.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell/tray.h"
#include "support/fake_marketplace.h"
#include "support/sandbox.h"
#include "support/shots.h"

// The real program against the real demo marketplace on the X display under openbox, as a seller
// meets the marketplace going away: the demo killed while the seller logs in, started again on
// its ports, killed and started again while the panel polls, killed while the program starts with
// the saved login and started again for the next start (its duty switch failing), and at last
// ending the login. What the program shows is read off the screen and compared with the same
// windows drawn here.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUnreachable = "无法连接猪八戒网，请检查网络后重试";
constexpr const char* kLoginEnded = "登录已失效，请重新启动本程序登录";
constexpr const char* kSavedLoginKept = "无法连接猪八戒网，已保留您保存的登录信息。\r\n请检查网络后重新启动本程序。";
constexpr const char* kDutyFailed = "上班打卡失败：猪八戒网暂时无法完成请求，请稍后重试";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo marketplace program, its state kept in a folder so that a restart is the same
// marketplace on the same ports; driven through its standard input.
class DemoProgram {
 public:
  DemoProgram(fs::path settings, fs::path state) : settings_(std::move(settings)), state_(std::move(state)) {}
  ~DemoProgram() { kill(); }

  // Starts it and waits for its banner; false when it did not come.
  bool start() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    const std::string program = DEMO_MARKETPLACE, settings = settings_.string(), state = state_.string();
    const std::string log = (state_.parent_path() / "demo.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
      execl(program.c_str(), program.c_str(), "--settings-file", settings.c_str(), "--state-dir", state.c_str(),
            "--new-chat-every", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    buffered_.clear();
    for (std::string line; (line = readLine(15s)) != "";)
      if (line.starts_with("captcha:")) return true;
    return false;
  }

  // Gone at once, as a crash or a pulled cable leaves it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(in_);
    close(out_);
  }

  // A command; its one line of answer.
  std::string command(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    return readLine(10s);
  }

  int requestsTo(const std::string& role, const std::string& path) {
    const std::string answer = command("count " + role + " " + path);
    return answer.empty() ? -1 : std::stoi(answer);
  }

 private:
  std::string readLine(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (buffered_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
      char buf[512];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return {};
      buffered_.append(buf, static_cast<size_t>(n));
    }
    const size_t at = buffered_.find('\n');
    std::string line = buffered_.substr(0, at);
    buffered_.erase(0, at + 1);
    return line;
  }

  fs::path settings_, state_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffered_;
};

class MarketplaceDownUnderOpenbox : public DesktopShellTest {
 protected:
  void SetUp() override {
    DesktopShellTest::SetUp();
    if (setUpStopped()) return;
    root = fs::path(sandboxHome()) / "marketplace-down";
    fs::remove_all(root);
    home = root / "home";
    fs::create_directories(home / "Documents" / "Deskwick");
    drawReferences();
  }
  void TearDown() override {
    endProgram();
    demo.reset();
    DesktopShellTest::TearDown();
  }

  // What the program should show, drawn here on the same display before the program starts: the
  // panel's chat line for each failure (a line over the list, the list moved down under it), its
  // duty box off duty, and the toasts.
  void drawReferences() {
    gui::LoadOptions bare;
    bare.runClassSetup = false;
    gui::Window* panel = gui::Window::load(kMainPanelId, bare);
    ASSERT_NE(panel, nullptr);
    panel->move(0, 0);
    gui::CheckBox& duty = panel->checkBox("选择框_上班打卡");
    dutyRect = QRect(duty.widget()->mapTo(panel->widget(), QPoint(0, 0)), duty.widget()->size());
    gui::waitProcessingEvents(200);
    const QImage onDutyBox = duty.widget()->grab().toImage();
    duty.setChecked(false);
    duty.setText("已下班");
    gui::waitProcessingEvents(200);
    offDutyBox = duty.widget()->grab().toImage();
    ASSERT_FALSE(sameLook(onDutyBox, offDutyBox));
    panel->pages("选择夹EX1").selectPage(1);
    gui::Label& line = panel->label("标签_聊天提示");
    gui::Control& list = panel->control("聊天_列表");
    line.setRect(list.left(), list.top(), list.width(), line.height());
    list.setRect(list.left(), list.top() + line.height(), list.width(), list.height() - line.height());
    line.setVisible(true);
    for (const char* text : {kUnreachable, kLoginEnded}) {
      line.setText(text);
      gui::waitProcessingEvents(200);
      lineImages.push_back(line.widget()->grab().toImage());
    }
    lineRect = QRect(line.widget()->mapTo(panel->widget(), QPoint(0, 0)), line.widget()->size());
    listRect = QRect(list.widget()->mapTo(panel->widget(), QPoint(0, -line.height())),
                     list.widget()->size() + QSize(0, line.height()));
    panel->destroy();

    const auto toastImage = [](const std::function<void()>& show) {
      show();
      gui::Window* toast = gui::findWindowById(kToastWindowId);
      const QImage image = toast ? toast->widget()->grab().toImage() : QImage();
      waitUntil([] { return !toastBusy(); }, 5000);
      return image;
    };
    unreachableToast = toastImage([] { showToast(std::string(kUnreachable) + "！", 0, 0, 0, {}, 0, 400, 60); });
    wrongPasswordToast = toastImage([] { showToast("用户密码错误！", 0, 0, 0, {}, 0, 400, 60); });
    endedToast = toastImage([] {
      showTrayBalloon(kNewMessageBalloonTitle, std::string("\r\n\r\n") + kLoginEnded);
    });
    keptToast = toastImage([] { showToast(kSavedLoginKept, 0, 0, 0, {}, 0, 420, 80); });
    dutyFailedToast = toastImage([] { showToast(kDutyFailed, 0, 0, 0, {}, 0, 420, 60); });
    ASSERT_FALSE(keptToast.isNull());
    ASSERT_FALSE(dutyFailedToast.isNull());
    ASSERT_FALSE(unreachableToast.isNull());
    ASSERT_FALSE(endedToast.isNull());
    ASSERT_FALSE(sameLook(unreachableToast, wrongPasswordToast));  // the comparison tells the texts apart
    ASSERT_FALSE(sameLook(lineImages[0], lineImages[1]));
  }

  void startProgram() {
    program = startProgramInHome(DESKWICK_PROGRAM, home.string(), (root / "program.log").string());
  }
  void endProgram() {
    if (program <= 0) return;
    ::kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    program = -1;
  }

  // The program's shown window of this size (its windows differ in size), or 0.
  unsigned long programWindow(QSize size) { return shownWindowOf(program, size); }
  unsigned long waitForWindow(QSize size, std::chrono::seconds bound) {
    unsigned long id = 0;
    waitUntil([&] { return (id = programWindow(size)) != 0; }, static_cast<int>(bound.count() * 1000));
    return id;
  }

  // Waits until the program shows a toast that looks like `expected`; its picture, or a null one.
  QImage waitForToast(const QImage& expected, std::chrono::seconds bound) {
    QImage seen;
    // The toast shows for a second or two: once its window is found it is grabbed again and again
    // without looking for it anew, which takes longer than a grab on a loaded machine.
    unsigned long id = 0;
    waitUntil([&] {
      if (id == 0 && (id = programWindow(expected.size())) == 0) return false;
      seen = grab(id);
      if (seen.isNull()) id = 0;
      return sameLook(seen, expected);
    }, static_cast<int>(bound.count() * 1000));
    return sameLook(seen, expected) ? seen : QImage();
  }

  // Waits until the panel shows `expected` in `area`; the panel as last grabbed, and whether it did.
  bool waitForPanel(unsigned long panel, QRect area, const QImage& expected, std::chrono::seconds bound,
                    QImage& seen) {
    return waitUntil([&] {
      seen = grab(panel);
      return sameLook(seen.copy(area), expected);
    }, static_cast<int>(bound.count() * 1000));
  }

  void typeInto(unsigned long window, QPoint at, const std::string& text) {
    clickInWindow(window, at);
    runProgram({"xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"});
    runProgram({"xdotool", "type", "--delay", "20", text});
  }

  fs::path root, home;
  std::optional<DemoProgram> demo;
  pid_t program = -1;
  std::vector<QImage> lineImages;  // the chat line: unreachable, session ended
  QRect lineRect, listRect;        // in the panel
  QRect dutyRect;                  // the duty box, in the panel
  QImage offDutyBox;
  QImage unreachableToast, wrongPasswordToast, endedToast, keptToast, dutyFailedToast;
};

// The login window's places (the login box's frame at 376,48).
const QPoint kUserBox(420, 132), kPasswordBox(420, 188), kCaptchaBox(420, 244), kCaptchaPicture(600, 244),
    kLoginButton(548, 340);
const QSize kLoginWindow(750, 518), kPanel(320, 711);

TEST_F(MarketplaceDownUnderOpenbox, TheProgramSaysWhatFailedAndComesBackWithTheMarketplace) {
  if (setUpStopped()) return;
  demo.emplace(home / "Documents" / "Deskwick" / "settings.ini", root / "demo-state");
  ASSERT_TRUE(demo->start()) << readAll(root / "demo.log");
  startProgram();
  ASSERT_GT(program, 0);

  // Logging in while the marketplace is gone: it says so, not that the password was wrong.
  const unsigned long login = waitForWindow(kLoginWindow, 30s);
  ASSERT_NE(login, 0u) << readAll(root / "program.log");
  ASSERT_TRUE(waitUntil([&] { return demo->requestsTo("login", "/login/verify") >= 1; }, 15000));
  gui::waitProcessingEvents(500);
  runProgram({"xdotool", "windowactivate", "--sync", std::to_string(login)});
  demo->kill();
  typeInto(login, kUserBox, "demo_seller");
  typeInto(login, kPasswordBox, "demo&2016");
  typeInto(login, kCaptchaBox, "8k3m");
  clickInWindow(login, kLoginButton);
  const QImage toast = waitForToast(unreachableToast, 20s);
  EXPECT_FALSE(toast.isNull()) << "no toast saying the marketplace could not be reached";
  EXPECT_TRUE(saveShot(toast.isNull() ? screen() : toast, "desktop-login-unreachable-toast"));
  ASSERT_NE(programWindow(kLoginWindow), 0u);
  EXPECT_EQ(programWindow(kPanel), 0u);

  // The marketplace back on its ports: a new captcha and the same login go through.
  ASSERT_TRUE(demo->start()) << readAll(root / "demo.log");
  clickInWindow(login, kCaptchaPicture);
  ASSERT_TRUE(waitUntil([&] { return demo->requestsTo("login", "/login/verify") >= 1; }, 15000));
  gui::waitProcessingEvents(500);
  clickInWindow(login, kLoginButton);
  unsigned long panel = waitForWindow(kPanel, 30s);
  ASSERT_NE(panel, 0u) << readAll(root / "program.log");
  ASSERT_TRUE(waitUntil([&] { return demo->requestsTo("usercentre", "/notice/ChatV2-page-1.html") >= 1; }, 20000));
  gui::waitProcessingEvents(2000);  // the chats and their pictures in
  const QImage before = grab(panel);
  EXPECT_TRUE(saveShot(before, "desktop-panel-before"));

  // The marketplace gone while the panel polls: the chats stay, under a line that says why.
  demo->kill();
  QImage down;
  EXPECT_TRUE(waitForPanel(panel, lineRect, lineImages[0], 30s, down))
      << "no line saying the marketplace could not be reached";
  EXPECT_TRUE(saveShot(down, "desktop-panel-unreachable"));
  const QRect firstRows(listRect.x(), listRect.y(), listRect.width(), 150);
  EXPECT_TRUE(sameLook(down.copy(firstRows.translated(0, lineRect.height())), before.copy(firstRows)))
      << "the chats shown before did not stay";

  // Back on its ports: the next poll takes the line away and the panel is as it was.
  ASSERT_TRUE(demo->start()) << readAll(root / "demo.log");
  QImage back;
  EXPECT_TRUE(waitForPanel(panel, firstRows, before.copy(firstRows), 30s, back))
      << "the line stayed after the marketplace came back";
  EXPECT_TRUE(saveShot(back, "desktop-panel-back"));

  // The next start with the saved login while the marketplace is gone: the login window shows and
  // says that the marketplace could not be reached and that the saved login was kept; it was.
  const fs::path savedLogin = home / "Documents" / "deskwick_config";
  const std::string saved = readAll(savedLogin);
  ASSERT_FALSE(saved.empty());
  endProgram();
  demo->kill();
  startProgram();
  const unsigned long keptLogin = waitForWindow(kLoginWindow, 30s);
  ASSERT_NE(keptLogin, 0u) << readAll(root / "program.log");
  const QImage kept = waitForToast(keptToast, 20s);
  EXPECT_FALSE(kept.isNull()) << "no toast saying the saved login was kept";
  EXPECT_TRUE(saveShot(kept.isNull() ? screen() : kept, "desktop-saved-login-kept-toast"));
  EXPECT_EQ(programWindow(kPanel), 0u);
  EXPECT_EQ(readAll(savedLogin), saved);

  // The marketplace back, its duty switch failing: the start after opens the panel with the saved
  // login, and the panel shows the seller off duty with a toast saying going on duty failed.
  endProgram();
  ASSERT_TRUE(demo->start()) << readAll(root / "demo.log");
  const fs::path dutyAnswer = root / "duty-failed.jsonp";
  std::ofstream(dutyAnswer) << R"(jQuery1({"status":0,"msg":"\u64cd\u4f5c\u5931\u8d25"}))";
  ASSERT_EQ(demo->command("page usercentre /duty/ModeDutyState-t-1-uid-" + FakeAccount().userId + " " +
                          dutyAnswer.string()),
            "ok");
  startProgram();
  panel = waitForWindow(kPanel, 30s);
  ASSERT_NE(panel, 0u) << "the saved login did not open the panel\n" << readAll(root / "program.log");
  const QImage dutyToast = waitForToast(dutyFailedToast, 20s);
  EXPECT_FALSE(dutyToast.isNull()) << "no toast saying going on duty failed";
  EXPECT_TRUE(saveShot(dutyToast.isNull() ? screen() : dutyToast, "desktop-duty-at-start-failed-toast"));
  QImage offDuty;
  EXPECT_TRUE(waitForPanel(panel, dutyRect, offDutyBox, 5s, offDuty)) << "the duty box does not show 已下班";
  EXPECT_TRUE(saveShot(offDuty, "desktop-panel-duty-at-start-failed"));

  // The marketplace ends the login: a toast says so once, the line says so, and the chat poll
  // asks nothing more.
  ASSERT_EQ(demo->command("expire-sessions"), "ok");
  const QImage ended = waitForToast(endedToast, 30s);
  EXPECT_FALSE(ended.isNull()) << "no toast saying the login ended";
  EXPECT_TRUE(saveShot(ended.isNull() ? screen() : ended, "desktop-login-ended-toast"));
  QImage endedPanel;
  EXPECT_TRUE(waitForPanel(panel, lineRect, lineImages[1], 10s, endedPanel)) << "no line saying the login ended";
  EXPECT_TRUE(saveShot(endedPanel, "desktop-panel-login-ended"));
  waitUntil([&] { return programWindow(endedToast.size()) == 0; }, 10000);
  const int polls = demo->requestsTo("usercentre", "/notice/ChatV2-page-1.html");
  int toastsAgain = 0;
  bool showing = false;
  const auto end = std::chrono::steady_clock::now() + 25s;  // two poll periods and more
  while (std::chrono::steady_clock::now() < end) {
    const bool now = programWindow(endedToast.size()) != 0;
    toastsAgain += now && !showing;
    showing = now;
    gui::waitProcessingEvents(200);
  }
  EXPECT_EQ(demo->requestsTo("usercentre", "/notice/ChatV2-page-1.html"), polls);
  EXPECT_EQ(toastsAgain, 0);
}

}  // namespace
