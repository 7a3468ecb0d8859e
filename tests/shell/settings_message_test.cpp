#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "gui/platform.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "support/shots.h"
#include "shell_fixture_helpers.h"
#include "support/child_run.h"
#include "support/shots.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/settings.h"
#include "util/threads.h"

namespace {

// What the start tells the seller about settings.ini: one message (a box on the login window and a
// line on stderr) when the program has no client id to log in with, nothing when it has one.
class SettingsMessageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::remove_all(gbkToUtf8(settingsFilePath()));
  }
  void TearDown() override {
    ShellTest::TearDown();
    std::filesystem::remove_all(gbkToUtf8(settingsFilePath()));
  }
  // The OAuth client comes from the file alone; the fake's address and certificate stay overridden.
  void takeTheClientFromTheFile() {
    const std::string connectTo = getSetting("connect-to");
    const std::string caFile = getSetting("ca-file");
    clearSettingOverrides();
    overrideSetting("connect-to", connectTo);
    overrideSetting("ca-file", caFile);
  }
  // Starts the login window and returns the texts of the message boxes and stderr of its start.
  std::pair<std::vector<std::string>, std::string> start() {
    testing::internal::CaptureStderr();
    gui::Window* w = gui::Window::load(kLoginWindowId);
    const bool started = w && waitUntil([&] { return w->frame("外形框EX1").enabled(); });
    gui::waitProcessingEvents(20);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    std::vector<std::string> boxes;
    for (const auto& call : platform->dialogs.calls) {
      EXPECT_EQ(call.kind, "information");
      EXPECT_EQ(call.title, "设置");
      boxes.push_back(call.text);
    }
    return {boxes, err};
  }
  // The fake's client as a settings file (UTF-8), with lines ending in `newline`.
  std::string clientFile(const std::string& newline = "\n") const {
    return u8"; 猪八戒开放平台" + newline + u8"[设置]" + newline + "client-id=" + fake->client().clientId + newline +
           "app-secret=" + fake->client().appSecret + newline + "redirect-uri=" + fake->client().redirectUri + newline;
  }
};

TEST_F(SettingsMessageTest, UnsetClientIdIsReportedOnceByWhatTheFileLacks) {
  // The seller's UTF-8 file with one stray byte in a comment: not UTF-8, so read as GBK, where its
  // section has another name.
  constexpr const char* kNotUtf8 =
      " 不是有效的 UTF-8 文本，按 GBK 读取也没有找到 [设置] 节，其中的设置都没有生效。很可能是文件的编码有误：请用 "
      "UTF-8 编码重新保存它。";
  std::string strayByte = clientFile();
  strayByte.insert(strayByte.find('\n'), "\xFF");
  const struct {
    const char* name;
    std::optional<std::string> file;  // nothing: no file; "/": a folder in its place; "+": too large
    const char* says;                 // nullptr: no message
    const char* shot = nullptr;       // the picture of its box
  } cases[] = {
      {"UTF-8", clientFile(), nullptr},
      {"GBK, CR LF", utf8ToGbk(clientFile("\r\n")), nullptr},
      {"no section", std::string(u8"[Settings]\nclient-id=x\n"), "中没有 [设置] 节"},
      {"no section, not UTF-8", strayByte, kNotUtf8, "shell-SettingsMessage-not-utf8"},
      {"no section, GBK", utf8ToGbk(u8"[其他]\nclient-id=x\n"), kNotUtf8},
      {"no client id", std::string(u8"[设置]\napp-secret=x\n"), "的 [设置] 节中没有 client-id"},
      {"no file", std::nullopt, "没有找到设置文件 "},
      {"a folder", std::string("/"), "（它不是普通文件）。"},
      {"too large", std::string("+"), "（文件超过 16 MB）。", "shell-SettingsMessage-too-large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    takeTheClientFromTheFile();
    std::filesystem::remove_all(gbkToUtf8(settingsFilePath()));
    ASSERT_TRUE(ensureDirectory(dataFolder()));
    if (c.file == "/") {
      ASSERT_TRUE(ensureDirectory(settingsFilePath()));
    } else if (c.file == "+") {
      ASSERT_TRUE(writeWholeFile(settingsFilePath(), clientFile()));
      std::filesystem::resize_file(gbkToUtf8(settingsFilePath()), kMaxProgramFileBytes + 1);
    } else if (c.file) {
      ASSERT_TRUE(writeWholeFile(settingsFilePath(), *c.file));
    }
    platform->dialogs.calls.clear();

    const auto [boxes, err] = start();
    if (!c.says) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_EQ(err.find("deskwick:"), std::string::npos) << err;
      EXPECT_EQ(gClientId.get(), fake->client().clientId);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.says), std::string::npos) << gbkToUtf8(boxes[0]);
      EXPECT_NE(boxes[0].find(settingsFilePath()), std::string::npos);
      EXPECT_NE(boxes[0].find("client-id、app-secret 和 redirect-uri"), std::string::npos);
      EXPECT_EQ(err.rfind("deskwick: ", 0), 0u) << err;
      EXPECT_NE(err.find(gbkToUtf8(c.says)), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      if (c.shot) {
        EXPECT_TRUE(saveInformationBoxShot("设置", boxes[0], c.shot));
      }
    }
    gui::destroyAllWindows();
    waitForWorkers(std::chrono::seconds(10));
    gui::processEvents();
  }
}

// Without a client id the open API refuses every call, and the start knows it: not even a saved
// login whose tokens would work is tried. 登录 and 猪八戒快捷登录 then show the start's explanation
// again and send nothing (no web login either: no code or token could follow it).
TEST_F(SettingsMessageTest, WithoutAClientIdNothingGoesToTheOpenApi) {
  saveValidLogin();
  takeTheClientFromTheFile();  // and there is no file
  const auto [boxes, err] = start();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
  gui::Window* w = gui::findWindowById(kLoginWindowId);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->frame("外形框EX1").visible());

  w->edit("编辑框EX1").setText(fake->account().userName);
  w->edit("编辑框EX2").setText(fake->account().password);
  w->edit("编辑框EX3").setText(fake->account().captcha);
  for (const char* button : {"按钮_登录", "按钮_八戒快捷登录"}) {
    SCOPED_TRACE(button);
    const std::size_t shown = platform->dialogs.calls.size();
    w->button(button).fireClick();
    ASSERT_EQ(platform->dialogs.calls.size(), shown + 1);
    EXPECT_EQ(platform->dialogs.calls.back().kind, "information");
    EXPECT_EQ(platform->dialogs.calls.back().title, "设置");
    EXPECT_EQ(platform->dialogs.calls.back().text, boxes[0]);
    EXPECT_TRUE(w->button("按钮_登录").enabled());
  }
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);

  // A client id written into the file after the start is taken at the next start: the box says so.
  ASSERT_TRUE(writeWholeFile(settingsFilePath(), clientFile()));
  w->button("按钮_登录").fireClick();
  EXPECT_NE(platform->dialogs.calls.back().text.find("请重新启动程序"), std::string::npos)
      << gbkToUtf8(platform->dialogs.calls.back().text);

  // The box as the seller sees it, for the picture.
  const std::unique_ptr<gui::Dialogs> boxesOnScreen = gui::makeQtDialogs();
  gui::platform().dialogs = boxesOnScreen.get();
  ASSERT_TRUE(writeWholeFile(settingsFilePath(), u8"[设置]\napp-secret=x\n"));
  QString text;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      EXPECT_TRUE(saveShot(box, "shell-LoginWindow-no-client-id"));
      box->done(0);
    }
  });
  watch.start(20);
  w->button("按钮_登录").fireClick();
  watch.stop();
  gui::platform().dialogs = &platform->dialogs;
  EXPECT_TRUE(text.contains(QStringLiteral(u"没有 client-id 无法登录"))) << text.toStdString();

  gui::waitProcessingEvents(300);
  std::string paths;
  for (const RecordedRequest& r : fake->requestsTo("openapi")) paths += r.path + " ";
  EXPECT_EQ(paths, "");
  EXPECT_TRUE(fake->requestsTo("login", "/login/dologin/").empty());
}

// A settings file the seller may not read is said to be one. Root reads it whatever its mode, so
// as root the test runs again as user nobody, who may not; the box's text comes back in a file.
TEST_F(SettingsMessageTest, AFileTheSellerMayNotReadIsSaidToBeSo) {
  if (geteuid() == 0) {
    char folder[] = "/tmp/deskwick-message-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chown(folder, kNobody, kNobody), 0);
    const std::string messageFile = std::string(folder) + "/message";
    const ChildRun run = runThisTestInChild({"DESKWICK_MESSAGE_FILE=" + messageFile}, kNobody);
    EXPECT_TRUE(run.passed()) << run.output;
    const std::string message = readWholeFile(messageFile);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(message.empty()) << run.output;
    EXPECT_TRUE(saveInformationBoxShot("设置", message, "shell-SettingsMessage-denied"));
    return;
  }
  takeTheClientFromTheFile();
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  ASSERT_TRUE(writeWholeFile(settingsFilePath(), clientFile()));
  ASSERT_EQ(chmod(gbkToUtf8(settingsFilePath()).c_str(), 0), 0);
  // What the seller's own tools would find.
  ASSERT_LT(open(gbkToUtf8(settingsFilePath()).c_str(), O_RDONLY), 0);
  ASSERT_EQ(errno, EACCES);

  const auto [boxes, err] = start();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string says = "无法读取设置文件 " + settingsFilePath() + "（没有读取它的权限）。";
  EXPECT_NE(boxes[0].find(says), std::string::npos) << gbkToUtf8(boxes[0]);
  EXPECT_NE(err.find(gbkToUtf8(says)), std::string::npos) << err;
  if (inTestChild()) {
    std::ofstream(std::getenv("DESKWICK_MESSAGE_FILE"), std::ios::binary) << boxes[0];
  } else {
    EXPECT_TRUE(saveInformationBoxShot("设置", boxes[0], "shell-SettingsMessage-denied"));
  }
}

// Tests and the demo give the client id themselves: no settings file, and no message.
TEST_F(SettingsMessageTest, NothingIsSaidWhenTheClientIdIsGivenOtherwise) {
  const auto [boxes, err] = start();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(err.find("deskwick:"), std::string::npos) << err;
}

}  // namespace
