#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "gui/kit.h"
#include "tool_fixture_helpers.h"
#include "tools/update_check.h"
#include "tools/update_download.h"
#include "tools/updater.h"
#include "util/settings.h"
#include "util/threads.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class UpdaterTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    program = folder.path().toStdString() + "/deskwick";
    writeAll(program, "old program");
    gUpdateProgramPath.set(program);
    setUpdateInstaller([this](const std::string& downloaded) {
      installedFrom = downloaded;
      installedBytes = readAll(downloaded);
    });
    fake->route("mainsite", "GET", "/deskwick/update.json",
                [this](const RecordedRequest&) { return FakeResponse::text(answer, "application/json"); });
    fake->route("mainsite", "GET", "/deskwick/deskwick-7.44", [this](const RecordedRequest&) {
      return FakeResponse::text(newProgram, "application/octet-stream");
    });
  }
  void TearDown() override {
    // Workers are waited for and their results delivered first: a late download must reach the
    // recorder, never the real installer (which would replace the test program).
    ToolTest::TearDown();
    setUpdateInstaller(nullptr);
    resetUpdateGlobals();
  }
  std::string address(const std::string& scheme, const std::string& path) {
    return scheme + "://" + fake->host("mainsite") + path;
  }
  // Runs the start-up check; when the updater opens, notes what it shows and closes it.
  bool checkOpensUpdater(std::string* notes = nullptr) {
    bool opened = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (gui::Window* w = gui::findWindowById(kUpdaterWindowId)) {
        opened = true;
        if (notes) *notes = w->edit("编辑框1").text();
        w->requestClose();
      }
    });
    closer.start();
    checkForUpdate("V7.43");
    return opened;
  }
  gui::Window& openUpdater() {
    gui::Window* w = gui::Window::load(kUpdaterWindowId);
    EXPECT_NE(w, nullptr);
    return *w;
  }

  QTemporaryDir folder;
  std::string program;
  std::string answer;
  std::string newProgram = std::string("\x7f" "ELF new program\0with zero bytes", 31);
  std::string installedFrom;
  std::string installedBytes;
};

TEST_F(UpdaterTest, CheckComparesVersionsForEqualityOnly) {
  // No service set: nothing is asked.
  EXPECT_FALSE(checkOpensUpdater());
  EXPECT_TRUE(fake->requestsTo("mainsite").empty());

  overrideSetting("update-url", address("https", "/deskwick/update.json"));
  struct Case {
    std::string answer;
    bool opens;
  } cases[] = {
      {R"({"version":"V7.43","url":"https://x/y","notes":"n"})", false},
      {R"({"version":"v7.43","notes":"n"})", true},
      {R"({"version":"V7.42","notes":"n"})", true},
      {R"({"version":"","notes":"n"})", true},
      {"<html>502 Bad Gateway</html>", false},
      {R"({"latest":"V7.44"})", false},
      {R"(["V7.44"])", false},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    EXPECT_EQ(checkOpensUpdater(), c.opens) << c.answer;
  }
  EXPECT_EQ(fake->requestsTo("mainsite", "/deskwick/update.json").size(), std::size(cases));

  answer = u8R"({"version":"V7.44","url":" https://dl/new ","notes":"修复了若干问题","sha256":"AB"})";
  std::string notes;
  EXPECT_TRUE(checkOpensUpdater(&notes));
  EXPECT_EQ(notes, "修复了若干问题");
  EXPECT_EQ(gUpdateUrl.get(), " https://dl/new ");
  EXPECT_EQ(gUpdateSha256.get(), "AB");

  // The answer must come over https: it names the digest the download is checked against.
  fake->clearRequests();
  overrideSetting("update-url", address("http", "/deskwick/update.json"));
  EXPECT_FALSE(checkOpensUpdater());
  EXPECT_TRUE(fake->requestsTo("mainsite").empty());
}

TEST_F(UpdaterTest, CheckedDownloadIsInstalledAndShowsItsProgress) {
  gUpdateUrl.set("  " + address("https", "/deskwick/deskwick-7.44") + "  ");
  std::string digest = sha256Hex(newProgram);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  gUpdateSha256.set(digest);
  gui::Window& w = openUpdater();
  gui::Timer& clock = w.timer("时钟");
  EXPECT_EQ(clock.interval(), 1000);
  clock.onTick();
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：0%");

  ASSERT_TRUE(waitUntil([&] { return !installedFrom.empty(); }));
  EXPECT_EQ(installedFrom, updateDownloadPath());
  EXPECT_EQ(installedBytes, newProgram);
  EXPECT_TRUE(platform->dialogs.calls.empty());
  // The label trails the bar by one tick.
  clock.onTick();
  EXPECT_EQ(w.progress("进度条1").position(), 100);
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：0%");
  clock.onTick();
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：100%");
}

TEST_F(UpdaterTest, DownloadIsRefusedUnlessHttpsAndItsDigestMatches) {
  const std::string good = sha256Hex(newProgram);
  struct Case {
    const char* name;
    std::string scheme, answerDigest, settingDigest, maxBytes;
    bool installs, fetches;
    std::string message;  // part of the refusal
  } cases[] = {
      {"digest of the answer", "https", good, "", "", true, true, ""},
      {"digest of the setting", "https", "", good, "", true, true, ""},
      {"mismatch", "https", sha256Hex("another program"), "", "", false, true, "SHA-256 校验值不符"},
      {"answer wins over setting", "https", sha256Hex("x"), good, "", false, true, "SHA-256 校验值不符"},
      {"no digest", "https", "", "", "", false, false, "没有给出"},
      {"plain http", "http", good, "", "", false, false, "不是 https"},
      {"over the cap", "https", good, "", "10", false, true, "大小上限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installedFrom.clear();
    platform->dialogs.calls.clear();
    fake->clearRequests();
    overrideSetting("update-sha256", c.settingDigest);
    overrideSetting("update-max-bytes", c.maxBytes);
    gUpdateUrl.set(address(c.scheme, "/deskwick/deskwick-7.44"));
    gUpdateSha256.set(c.answerDigest);
    gui::Window& w = openUpdater();
    ASSERT_TRUE(waitUntil([&] { return !installedFrom.empty() || !platform->dialogs.calls.empty(); }));
    EXPECT_EQ(!installedFrom.empty(), c.installs);
    EXPECT_EQ(fake->requestsTo("mainsite", "/deskwick/deskwick-7.44").size(), c.fetches ? 1u : 0u);
    if (!c.installs) {
      ASSERT_EQ(platform->dialogs.calls.size(), 1u);
      EXPECT_NE(platform->dialogs.calls[0].text.find(c.message), std::string::npos) << platform->dialogs.calls[0].text;
      EXPECT_EQ(w.label("透明标签1").text(), platform->dialogs.calls[0].text);
      // Nothing refused is left beside the program.
      struct stat st {};
      EXPECT_NE(::stat(updateDownloadPath().c_str(), &st), 0);
    }
    EXPECT_EQ(readAll(program), "old program");
    w.destroy();
    waitForWorkers(std::chrono::seconds(5));
  }
}

// Every line of the notes shows whole at the window's size, a digest longer than the box
// included: lines wrap inside the box, and no sideways scroll bar shows, not even in the window's
// first frame (the picture is taken then).
TEST_F(UpdaterTest, NotesWrapAtTheBoxWidth) {
  gUpdateNotes.set("V7.44 更新内容：\r\n1. 修复了若干问题，任务大厅按分类翻页更快，报价插件可输出图片，导出的表格保留原文件名。\r\n"
                   "校验值：sha256:" + sha256Hex("a") + sha256Hex("b"));
  gui::Window& w = openUpdater();
  auto* box = qobject_cast<QPlainTextEdit*>(w.edit("编辑框1").widget());
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
  gui::processEvents();
  EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
  const qreal room = box->viewport()->width() - 2 * box->document()->documentMargin();
  int lines = 0;
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
    for (int i = 0; i < block.layout()->lineCount(); ++i, ++lines)
      EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), room) << block.text().toStdString();
  }
  EXPECT_GT(lines, 3);  // the two long lines took two each
}

TEST(UpdateInstall, ReplacesTheProgramFileByRename) {
  QTemporaryDir folder;
  const std::string program = folder.path().toStdString() + "/deskwick";
  const std::string downloaded = folder.path().toStdString() + "/RERURA5.exe.tmp";
  writeAll(program, "old");
  writeAll(downloaded, "new");
  ::chmod(program.c_str(), 0750);
  ::chmod(downloaded.c_str(), 0600);
  std::string error;
  ASSERT_TRUE(replaceProgramFile(downloaded, program, &error)) << error;
  EXPECT_EQ(readAll(program), "new");
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_NE(::stat(downloaded.c_str(), &st), 0);

  writeAll(downloaded, "newer");
  EXPECT_FALSE(replaceProgramFile(downloaded, folder.path().toStdString() + "/missing/deskwick", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readAll(program), "new");
}

}  // namespace

namespace {

// The demo's update service names the running version, so the demo starts without the updater.
TEST_F(ToolTest, DemoUpdateServiceNamesTheRunningVersion) {
  overrideSetting("update-url", "https://" + fake->host("mainsite") + "/deskwick/update.json");
  const UpdateAnswer answer = fetchUpdateAnswer();
  EXPECT_TRUE(answer.valid);
  EXPECT_EQ(answer.version, kProgramVersionText);
  EXPECT_FALSE(isUpdateOffered(answer, kProgramVersionText));
}

}  // namespace
