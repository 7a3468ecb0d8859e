#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <sstream>

#include "gui/kit.h"
#include "support/child_run.h"
#include "support/shots.h"
#include "support/update_signing.h"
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

// What a descriptor's file holds, read through the descriptor.
std::string contentOf(int fd) { return readAll("/proc/self/fd/" + std::to_string(fd)); }

std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Takes from this thread, and from the threads it starts meanwhile, the rights by which root
// writes where a folder's permission bits say no (an ordinary seller has none of them); gives them
// back at its end. Without root there is nothing to take.
class WithoutRootsFileRights {
 public:
  WithoutRootsFileRights() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;  // this thread
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[right / 32].effective &= ~(1u << (right % 32));
    taken_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutRootsFileRights() {
    if (taken_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutRootsFileRights(const WithoutRootsFileRights&) = delete;
  WithoutRootsFileRights& operator=(const WithoutRootsFileRights&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool taken_ = false;
};

constexpr const char* kAnswerPath = "/deskwick/update.json";
constexpr const char* kProgramPath = "/deskwick/deskwick-7.44";

// The program lives in a folder of its own; the update service and the download are the fake's
// main site, which signs every answer with its own key (the "update-public-key" setting).
class UpdaterTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    program = folder.path().toStdString() + "/deskwick";
    writeAll(program, "old program");
    gUpdateProgramPath.set(program);
    setUpdateInstaller([this](const std::vector<ProgramFile>& files) {
      installed = true;
      installedFiles.clear();
      for (const ProgramFile& file : files)
        installedFiles.push_back({file.path, file.download->folder(), file.download->name(), contentOf(file.download->fd())});
      installedBytes = files.empty() ? std::string() : installedFiles.back().bytes;
    });
    fake->route("mainsite", "GET", kAnswerPath,
                [this](const RecordedRequest&) { return FakeResponse::text(answer, "application/json"); });
    fake->route("mainsite", "GET", kProgramPath, [this](const RecordedRequest&) {
      FakeResponse r = FakeResponse::text(servedProgram.empty() ? newProgram : servedProgram,
                                          "application/octet-stream");
      r.status = programStatus;
      return programCutAfter >= 0 ? r.cutAfter(static_cast<size_t>(programCutAfter)) : r;
    });
    for (const auto& [name, bytes] : newCompanions)
      fake->route("mainsite", "GET", "/deskwick/" + name, [this, name = name](const RecordedRequest&) {
        return FakeResponse::text(servedCompanions.count(name) ? servedCompanions[name] : newCompanions.at(name),
                                  "application/octet-stream");
      });
  }
  void TearDown() override {
    // Workers are waited for and their results delivered first: a late download must reach the
    // recorder, never the real installer (which would replace the test program).
    ToolTest::TearDown();
    setUpdateInstaller(nullptr);
    setBeforeUpdateRename(nullptr);
    useUnnamedUpdateFiles(true);
    resetUpdateGlobals();
  }
  std::string address(const std::string& scheme, const std::string& path) {
    return scheme + "://" + fake->host("mainsite") + path;
  }
  // The answer naming the new program, its digest and notes.
  std::string answerFor(const std::string& digest, const std::string& files = {}) {
    return u8R"({"program":"deskwick","version":"V7.44","url":")" + address("https", kProgramPath) + u8R"(","notes":"修复了若干问题","sha256":")" +
           digest + "\"" + (files.empty() ? "" : ",\"files\":" + files) + "}";
  }
  // The "files" member naming the browser helper and the sound player with their digests.
  std::string companionFiles() {
    std::string list;
    for (const auto& [name, bytes] : newCompanions)
      list += std::string(list.empty() ? "[" : ",") + R"({"name":")" + name + R"(","url":")" +
              address("https", "/deskwick/" + name) + R"(","sha256":")" + sha256Hex(bytes) + "\"}";
    return list + "]";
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
  std::string dialogText() const {
    return platform->dialogs.calls.empty() ? std::string() : platform->dialogs.calls.back().text;
  }

  QTemporaryDir folder;
  std::string program;
  std::string answer;
  std::string newProgram = std::string("\x7f" "ELF new program\0with zero bytes", 31);
  std::string servedProgram;  // what the download serves, when not newProgram
  int programStatus = 200;
  long long programCutAfter = -1;
  // The other program files the update brings, by name, and what their downloads serve when not those.
  std::map<std::string, std::string> newCompanions = {{"deskwick-browser", "new browser helper"},
                                                      {"deskwick-sound", "new sound player"}};
  std::map<std::string, std::string> servedCompanions;
  struct Installed {
    std::string path, folder, name, bytes;
    bool operator==(const Installed&) const = default;
  };
  bool installed = false;
  std::vector<Installed> installedFiles;
  std::string installedBytes;  // the program's
};

// Only a signed answer for this program that names a version above the running one opens the
// updater. The running version is up to date and an older one (an answer the maker signed once,
// served again) is passed over, both without a word; an answer for another program or without a
// version that reads as numbers is refused with a message.
TEST_F(UpdaterTest, CheckOffersOnlyANewerVersionOfThisProgram) {
  // No service set: nothing is asked.
  EXPECT_FALSE(checkOpensUpdater());
  EXPECT_TRUE(fake->requestsTo("mainsite").empty());

  overrideSetting("update-url", address("https", kAnswerPath));
  auto answerNaming = [](const std::string& program, const std::string& version) {
    return R"({"program":)" + program + R"(,"version":)" + version + R"(,"url":"https://x/y","notes":"n"})";
  };
  const std::string otherProgram = "不是本程序";
  const std::string noVersion = "没有可用的版本号";
  struct Case {
    std::string answer;
    bool opens;
    std::string message;  // part of the box's text; empty: no box
  } cases[] = {
      {answerNaming(R"("deskwick")", R"("V7.44")"), true, ""},
      {answerNaming(R"("deskwick")", R"("V7.100")"), true, ""},
      {answerNaming(R"("deskwick")", R"("v7.43.1")"), true, ""},
      {answerNaming(R"("deskwick")", R"("8")"), true, ""},
      {answerNaming(R"("deskwick")", R"("V7.43")"), false, ""},
      {answerNaming(R"("deskwick")", R"("V7.43.0")"), false, ""},
      {answerNaming(R"("deskwick")", R"("V7.40")"), false, ""},
      {answerNaming(R"("deskwick")", R"("V7.4")"), false, ""},
      {answerNaming(R"("deskwick")", R"("V6.99")"), false, ""},
      {answerNaming(R"("deskwick-lite")", R"("V7.44")"), false, otherProgram},
      {answerNaming(R"("Deskwick")", R"("V7.44")"), false, otherProgram},
      {R"({"version":"V7.44","url":"https://x/y"})", false, otherProgram},
      {answerNaming(R"("deskwick")", R"("")"), false, noVersion},
      {answerNaming(R"("deskwick")", R"("V7.44-beta")"), false, noVersion},
      {answerNaming(R"("deskwick")", R"("latest")"), false, noVersion},
      {answerNaming(R"("deskwick")", R"("V7.4294967296")"), false, noVersion},
      {R"({"program":"deskwick","url":"https://x/y"})", false, noVersion},
      {"<html>502 Bad Gateway</html>", false, ""},
      {R"(["V7.44"])", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    platform->dialogs.calls.clear();
    answer = c.answer;
    EXPECT_EQ(checkOpensUpdater(), c.opens);
    // (An updater that opened then speaks of its download: not looked at here.)
    if (!c.opens && c.message.empty()) {
      EXPECT_TRUE(platform->dialogs.calls.empty()) << dialogText();
    }
    if (!c.message.empty()) {
      ASSERT_EQ(platform->dialogs.calls.size(), 1u);
      EXPECT_NE(dialogText().find(c.message), std::string::npos) << dialogText();
    }
    waitForWorkers(std::chrono::seconds(5));
    gui::processEvents();
  }
  EXPECT_EQ(fake->requestsTo("mainsite", kAnswerPath).size(), std::size(cases));

  answer = u8R"({"program":"deskwick","version":"V7.44","url":" https://dl/new ","notes":"修复了若干问题","sha256":"AB"})";
  std::string notes;
  EXPECT_TRUE(checkOpensUpdater(&notes));
  EXPECT_EQ(notes, "修复了若干问题");
  EXPECT_EQ(gUpdateUrl.get(), " https://dl/new ");
  EXPECT_EQ(gUpdateSha256.get(), "AB");

  // The answer must come over https.
  fake->clearRequests();
  overrideSetting("update-url", address("http", kAnswerPath));
  EXPECT_FALSE(checkOpensUpdater());
  EXPECT_TRUE(fake->requestsTo("mainsite").empty());
}

TEST(UpdateVersions, CompareAsNumbers) {
  auto order = [](const char* a, const char* b) {
    return compareVersionNumbers(versionNumbers(a).value(), versionNumbers(b).value());
  };
  EXPECT_EQ(order("V7.100", "V7.44"), 1);
  EXPECT_EQ(order("V7.44", "V7.43"), 1);
  EXPECT_EQ(order("V7.43", "V7.100"), -1);
  EXPECT_EQ(order("V7.43", "v7.43.0"), 0);
  EXPECT_EQ(order("V10", "V9.99.99"), 1);
  EXPECT_EQ(versionNumbers("V7.44"), (std::vector<unsigned>{7, 44}));
  EXPECT_EQ(versionNumbers("V999999999"), (std::vector<unsigned>{999999999}));
  for (const char* bad : {"", "V", "V.7", "V7.", "V7..4", " V7.44", "V7.44 ", "V-7", "VV7", "V1234567890", "V7,44"})
    EXPECT_FALSE(versionNumbers(bad).has_value()) << bad;
}

// Only an answer whose signature, at the answer's address + ".sig", is the configured key's over
// its exact bytes is read; anything else says so and leaves the program as it is.
TEST_F(UpdaterTest, CheckTakesOnlyAnswersSignedByTheConfiguredKey) {
  overrideSetting("update-url", address("https", kAnswerPath));
  const std::string goodAnswer = answerFor(sha256Hex(newProgram));
  const UpdateSigningKey other;
  const std::string signatureOfOther = other.signBase64(goodAnswer);
  // The maker signed an answer naming another address; what arrives names this one.
  const std::string signatureOfAnother = fake->updateKey().signBase64(answerFor(sha256Hex("another program")));
  const std::string shortSignature = encodeBase64(std::string(63, 'x'));
  const std::string none;
  struct Case {
    const char* name;
    const std::string* signature;  // nullptr: the fake's own signature of the answer; "": none (404)
    bool opens;
    std::string message;
  } cases[] = {
      {"signed by the configured key", nullptr, true, ""},
      {"no signature", &none, false, "取不到升级信息的签名"},
      {"signed by another key", &signatureOfOther, false, "签名与设置的公钥不符"},
      {"signature of another answer", &signatureOfAnother, false, "签名与设置的公钥不符"},
      {"not a signature", &shortSignature, false, "签名与设置的公钥不符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform->dialogs.calls.clear();
    fake->clearRequests();
    answer = goodAnswer;
    if (c.signature) {
      const std::string signature = *c.signature;
      fake->route("mainsite", "GET", std::string(kAnswerPath) + ".sig", [signature](const RecordedRequest&) {
        FakeResponse r = FakeResponse::text(signature, "text/plain");
        if (signature.empty()) r.status = 404;
        return r;
      });
    }
    EXPECT_EQ(checkOpensUpdater(), c.opens);
    EXPECT_EQ(fake->requestsTo("mainsite", std::string(kAnswerPath) + ".sig").size(), 1u);
    if (c.opens) {
      EXPECT_TRUE(platform->dialogs.calls.empty()) << dialogText();
      EXPECT_TRUE(waitUntil([&] { return installed; }));
    } else {
      ASSERT_EQ(platform->dialogs.calls.size(), 1u);
      EXPECT_NE(dialogText().find(c.message), std::string::npos) << dialogText();
      EXPECT_TRUE(fake->requestsTo("mainsite", kProgramPath).empty());
    }
    waitForWorkers(std::chrono::seconds(5));
    gui::processEvents();
  }
  EXPECT_EQ(installedBytes, newProgram);
  EXPECT_EQ(readAll(program), "old program");  // the recorder stood in for the installer
}

// Without a key, or with a key setting that is not base64 of 32 bytes, nothing is asked at all.
TEST_F(UpdaterTest, CheckAsksNothingWithoutAUsableKey) {
  overrideSetting("update-url", address("https", kAnswerPath));
  answer = answerFor(sha256Hex(newProgram));
  const std::string good = getSetting("update-public-key");
  ASSERT_EQ(good.size(), 44u);
  for (const std::string& key : {std::string(), std::string("not base64!"), good.substr(0, 40),
                                 encodeBase64(std::string(31, 'k')), encodeBase64(std::string(33, 'k')),
                                 encodeBase64(std::string(64, 'k'))}) {
    SCOPED_TRACE(key);
    overrideSetting("update-public-key", key);
    EXPECT_FALSE(checkOpensUpdater());
    EXPECT_EQ(fetchUpdateAnswer().state,
              key.empty() ? UpdateAnswerState::kNotAsked : UpdateAnswerState::kBadKey);
  }
  EXPECT_TRUE(fake->requestsTo("mainsite").empty());
  EXPECT_TRUE(platform->dialogs.calls.empty());

  // The same key with blanks and a line end around it, as a file may hold it, is read.
  overrideSetting("update-public-key", " " + good + "\r\n");
  EXPECT_EQ(fetchUpdateAnswer().state, UpdateAnswerState::kSigned);
}

TEST(UpdateSignatureAddress, EndsThePathBeforeTheQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h.example.com/u/update.json", "https://h.example.com/u/update.json.sig"},
      {"https://h.example.com/update?ch=beta", "https://h.example.com/update.sig?ch=beta"},
      {"https://h.example.com/u#top", "https://h.example.com/u.sig#top"},
      // No path: the signature is the root's, on the same host.
      {"https://h.example.com", "https://h.example.com/.sig"},
      {"https://h.example.com/", "https://h.example.com/.sig"},
      {"https://h.example.com:8443", "https://h.example.com:8443/.sig"},
      {"https://h.example.com?ch=beta", "https://h.example.com/.sig?ch=beta"},
      {"https://h.example.com#top", "https://h.example.com/.sig#top"},
  };
  for (const auto& [answer, signature] : cases) EXPECT_EQ(updateSignatureAddress(answer), signature) << answer;
}

// An update service at the root of its host: the signature comes from that host too.
TEST_F(UpdaterTest, AnswerAtTheRootOfAHostIsSignedThere) {
  answer = answerFor(sha256Hex(newProgram));
  fake->route("mainsite", "GET", "/",
              [this](const RecordedRequest&) { return FakeResponse::text(answer, "application/json"); });
  for (const std::string& service : {address("https", ""), address("https", "?ch=beta")}) {
    SCOPED_TRACE(service);
    fake->clearRequests();
    overrideSetting("update-url", service);
    const UpdateAnswer got = fetchUpdateAnswer();
    EXPECT_EQ(got.state, UpdateAnswerState::kSigned);
    EXPECT_EQ(got.version, "V7.44");
    EXPECT_EQ(fake->requestsTo("mainsite", "/.sig").size(), 1u);
  }
}

TEST_F(UpdaterTest, CheckedDownloadIsInstalledAndShowsItsProgress) {
  gUpdateUrl.set("  " + address("https", kProgramPath) + "  ");
  std::string digest = sha256Hex(newProgram);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  gUpdateSha256.set(digest);
  gui::Window& w = openUpdater();
  gui::Timer& clock = w.timer("时钟");
  EXPECT_EQ(clock.interval(), 1000);
  clock.onTick();
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：0%");

  ASSERT_TRUE(waitUntil([&] { return installed; }));
  // An answer that names no other file: the program alone, a file of its own beside the program,
  // without a name while it is checked.
  const std::string dir = folder.path().toStdString();
  EXPECT_EQ(installedFiles, (std::vector<Installed>{{program, dir, "", newProgram}}));
  EXPECT_TRUE(platform->dialogs.calls.empty());
  // The label trails the bar by one tick.
  clock.onTick();
  EXPECT_EQ(w.progress("进度条1").position(), 100);
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：0%");
  clock.onTick();
  EXPECT_EQ(w.label("透明标签1").text(), "稍等一下，程序已更新了：100%");
}

// An answer that names the other program files brings each of them, checked against its own
// digest, into the program's folder; the program comes last. The signed answer is read as the
// start-up check reads it.
TEST_F(UpdaterTest, AnAnswerNamingEveryFileBringsEachCheckedAndTheProgramLast) {
  overrideSetting("update-url", address("https", kAnswerPath));
  answer = answerFor(sha256Hex(newProgram), companionFiles());
  EXPECT_TRUE(checkOpensUpdater());
  ASSERT_TRUE(waitUntil([&] { return installed; }));
  const std::string dir = folder.path().toStdString();
  EXPECT_EQ(installedFiles, (std::vector<Installed>{{dir + "/deskwick-browser", dir, "", "new browser helper"},
                                                    {dir + "/deskwick-sound", dir, "", "new sound player"},
                                                    {program, dir, "", newProgram}}));
  EXPECT_TRUE(platform->dialogs.calls.empty()) << dialogText();
  for (const char* name : {"/deskwick/deskwick-browser", "/deskwick/deskwick-sound", kProgramPath})
    EXPECT_EQ(fake->requestsTo("mainsite", name).size(), 1u) << name;

  // A file whose download is not what the answer says refuses the whole update, and says which.
  installed = false;
  servedCompanions["deskwick-sound"] = "someone else's player";
  gui::Window& w = openUpdater();
  ASSERT_TRUE(waitUntil([&] { return !platform->dialogs.calls.empty(); }));
  EXPECT_FALSE(installed);
  EXPECT_EQ(dialogText(), "下载的升级文件 deskwick-sound 与升级信息给出的 SHA-256 校验值不符，已拒绝安装。");
  EXPECT_EQ(w.label("透明标签1").text(), dialogText());
  EXPECT_TRUE(saveShot(w.widget(), "tools-UpdaterWindow-file-digest-differs"));
  w.requestClose();
  waitForWorkers(std::chrono::seconds(5));
  EXPECT_EQ(entriesOf(dir), std::set<std::string>{"deskwick"});
}

// A list of files the install could not place as it says is refused before anything is fetched;
// one that cannot be read at all is ignored at the check, with a message.
TEST_F(UpdaterTest, AFileListThatCannotBeFollowedIsRefusedBeforeAnythingIsFetched) {
  const std::string digest = sha256Hex("x"), url = address("https", "/deskwick/deskwick-sound");
  auto entry = [&](const std::string& name, const std::string& at, const std::string& sha) {
    return UpdateFileEntry{name, at, sha};
  };
  const std::vector<UpdateFileEntry> cases[] = {
      {entry("../deskwick-sound", url, digest)},
      {entry("sub/deskwick-sound", url, digest)},
      {entry(".deskwick-sound", url, digest)},
      {entry("", url, digest)},
      {entry("deskwick", url, digest)},  // the program itself
      {entry("deskwick-sound", url, digest), entry("deskwick-sound", url, digest)},
      {entry("deskwick-sound", address("http", "/deskwick/deskwick-sound"), digest)},
      {entry("deskwick-sound", url, "")},
      {entry("deskwick-sound", url, digest.substr(1))},
  };
  for (const std::vector<UpdateFileEntry>& files : cases) {
    SCOPED_TRACE(files.front().name + " " + files.front().url + " " + files.front().sha256);
    platform->dialogs.calls.clear();
    fake->clearRequests();
    gUpdateUrl.set(address("https", kProgramPath));
    gUpdateSha256.set(sha256Hex(newProgram));
    gUpdateFiles.set(files);
    gui::Window& w = openUpdater();
    ASSERT_TRUE(waitUntil([&] { return !platform->dialogs.calls.empty(); }));
    EXPECT_EQ(platform->dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogText(), "升级信息中的文件清单有误（文件名、地址或 SHA-256 校验值），已拒绝下载。");
    EXPECT_TRUE(saveShot(w.widget(), "tools-UpdaterWindow-file-list-refused"));
    w.requestClose();
    EXPECT_TRUE(fake->requestsTo("mainsite").empty());
    EXPECT_FALSE(installed);
  }

  overrideSetting("update-url", address("https", kAnswerPath));
  for (const std::string& files : {std::string("{}"), std::string("\"deskwick-sound\""), std::string("[\"deskwick-sound\"]")}) {
    SCOPED_TRACE(files);
    platform->dialogs.calls.clear();
    answer = answerFor(sha256Hex(newProgram), files);
    EXPECT_FALSE(checkOpensUpdater());
    EXPECT_EQ(dialogText(), "升级信息的文件清单无法读取，已忽略这次升级，程序未更新。");
  }
  // Read as given: "files": [] or null is the program alone.
  for (const std::string& files : {std::string("[]"), std::string("null")}) {
    answer = answerFor(sha256Hex(newProgram), files);
    const UpdateAnswer read = fetchUpdateAnswer();
    EXPECT_TRUE(read.filesReadable) << files;
    EXPECT_TRUE(read.files.empty()) << files;
  }
  answer = answerFor(sha256Hex(newProgram), R"([{"name":"deskwick-sound","url":"https://a/s","sha256":"AB","size":3}])");
  EXPECT_EQ(fetchUpdateAnswer().files, (std::vector<UpdateFileEntry>{{"deskwick-sound", "https://a/s", "AB"}}));
}

// Every download that is not taken in says why in the window, which then closes like any other;
// the program goes on, unchanged, and nothing is left beside it. A link planted at a name the
// download once had is never followed.
TEST_F(UpdaterTest, FailedOrRefusedDownloadsSaySoAndLeaveNothingBehind) {
  QTemporaryDir elsewhere;
  const std::string victim = elsewhere.path().toStdString() + "/victim";
  writeAll(victim, "not to be written");
  const std::string planted = folder.path().toStdString() + "/RERURA5.exe.tmp";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  const std::set<std::string> before = entriesOf(folder.path().toStdString());

  const std::string good = sha256Hex(newProgram);
  struct Case {
    const char* name;
    std::string scheme, answerDigest, pin, maxBytes;
    int status = 200;
    long long cutAfter = -1;
    std::string served;
    bool installs = false, fetches = true;
    std::string message;  // part of the refusal
  } cases[] = {
      {"good", "https", good, "", "", 200, -1, "", true, true, ""},
      {"good, pinned", "https", good, good, "", 200, -1, "", true, true, ""},
      {"tampered download", "https", good, "", "", 200, -1, "a program of someone else", false, true,
       "SHA-256 校验值不符"},
      {"answer differs from the pin", "https", sha256Hex("x"), good, "", 200, -1, "", false, false,
       "与设置 update-sha256 不符"},
      {"pin only", "https", "", good, "", 200, -1, "", false, false, "没有给出"},
      {"no digest", "https", "", "", "", 200, -1, "", false, false, "没有给出"},
      {"plain http", "http", good, "", "", 200, -1, "", false, false, "不是 https"},
      {"over the cap", "https", good, "", "10", 200, -1, "", false, true, "大小上限"},
      {"not found", "https", good, "", "", 404, -1, "", false, true, "服务器回答 404"},
      {"cut off", "https", good, "", "", 200, 7, "", false, true, "连接中断"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installed = false;
    platform->dialogs.calls.clear();
    fake->clearRequests();
    overrideSetting("update-sha256", c.pin);
    overrideSetting("update-max-bytes", c.maxBytes);
    servedProgram = c.served;
    programStatus = c.status;
    programCutAfter = c.cutAfter;
    gUpdateUrl.set(address(c.scheme, kProgramPath));
    gUpdateSha256.set(c.answerDigest);
    gui::Window& w = openUpdater();
    w.timer("时钟").onTick();
    ASSERT_TRUE(waitUntil([&] { return installed || !platform->dialogs.calls.empty(); }));
    EXPECT_EQ(installed, c.installs);
    EXPECT_EQ(fake->requestsTo("mainsite", kProgramPath).size(), c.fetches ? 1u : 0u);
    if (c.installs) {
      EXPECT_EQ(installedBytes, newProgram);
      EXPECT_NE(installedFiles.back().name, planted);
      w.destroy();
    } else {
      ASSERT_EQ(platform->dialogs.calls.size(), 1u);
      EXPECT_NE(dialogText().find(c.message), std::string::npos) << dialogText();
      EXPECT_EQ(w.label("透明标签1").text(), dialogText());
      EXPECT_EQ(w.timer("时钟").interval(), 0);
      w.requestClose();
      EXPECT_EQ(gui::findWindowById(kUpdaterWindowId), nullptr);
      EXPECT_FALSE(gui::programEnding());
    }
    waitForWorkers(std::chrono::seconds(5));
    gui::processEvents();
    EXPECT_EQ(readAll(program), "old program");
    EXPECT_EQ(readAll(victim), "not to be written");
    EXPECT_EQ(entriesOf(folder.path().toStdString()), before);
  }
}

// A program installed where the seller cannot write (under /usr or /opt, owned by root): the
// updater asks for nothing and says that the folder cannot be written and who can install the
// update, not that the connection failed.
TEST_F(UpdaterTest, AProgramFolderTheSellerCannotWriteIsNamedWithoutAsking) {
  const std::string dir = folder.path().toStdString();
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  gUpdateUrl.set(address("https", kProgramPath));
  gUpdateSha256.set(sha256Hex(newProgram));
  gUpdateNotes.set("V7.44 更新内容：\r\n1. 任务大厅按分类翻页更快");
  {
    WithoutRootsFileRights seller;
    ASSERT_NE(::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS), 0);  // as for the seller
    gui::Window& w = openUpdater();
    ASSERT_TRUE(waitUntil([&] { return !platform->dialogs.calls.empty(); }));
    waitForWorkers(std::chrono::seconds(5));
    gui::processEvents();
    const std::string shown = w.label("透明标签1").text();
    EXPECT_EQ(shown, "程序所在的文件夹不能写入，升级需由它的所有者（如管理员）安装，程序未更新。");
    EXPECT_EQ(dialogText(), shown + "\r\n文件夹：" + dir + "（没有写入权限）");
    EXPECT_TRUE(saveShot(w.widget(), "tools-UpdaterWindow-folder-not-writable"));
    w.requestClose();
  }
  ::chmod(dir.c_str(), 0700);
  EXPECT_TRUE(fake->requestsTo("mainsite", kProgramPath).empty());
  EXPECT_FALSE(installed);
  EXPECT_EQ(readAll(program), "old program");
  EXPECT_EQ(entriesOf(dir), std::set<std::string>{"deskwick"});
}

// The transfer on its own: the file is made fresh beside the program, held by its descriptor
// (without a name where the file system allows), and gone again on failure or once let go.
TEST_F(UpdaterTest, DownloadFileIsNewAndFlushedOrGone) {
  UpdateTransferOptions options;
  options.url = address("https", kProgramPath);
  options.maxBytes = 1 << 20;
  const std::string dir = folder.path().toStdString();
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    useUnnamedUpdateFiles(unnamed);
    const UpdateTransferResult first = downloadUpdateFile(options, dir);
    const UpdateTransferResult second = downloadUpdateFile(options, dir);
    ASSERT_TRUE(first.ok && second.ok);
    struct stat a {}, b {};
    ASSERT_EQ(::fstat(first.file->fd(), &a), 0);
    ASSERT_EQ(::fstat(second.file->fd(), &b), 0);
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_TRUE(S_ISREG(a.st_mode));
    EXPECT_EQ(a.st_mode & 0777, 0600u);  // nobody else reads it before it is checked
    // Held for reading only: the new program can be started from it once it is in place.
    EXPECT_EQ(::fcntl(first.file->fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(contentOf(first.file->fd()), newProgram);
    EXPECT_EQ(first.file->sha256Hex(), sha256Hex(newProgram));
    EXPECT_EQ(first.file->folder(), dir);
    EXPECT_EQ(first.file->name().empty(), unnamed);
    // Unnamed, there is nothing in the folder that anyone could swap.
    EXPECT_EQ(entriesOf(dir).size(), unnamed ? 1u : 3u);
  }
  EXPECT_EQ(entriesOf(dir), std::set<std::string>{"deskwick"});

  programStatus = 500;
  EXPECT_FALSE(downloadUpdateFile(options, dir).ok);
  programStatus = 200;
  programCutAfter = 3;
  EXPECT_FALSE(downloadUpdateFile(options, dir).ok);
  EXPECT_FALSE(downloadUpdateFile(options, dir + "/missing").ok);
  EXPECT_EQ(entriesOf(dir), std::set<std::string>{"deskwick"});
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

// A download held by its descriptor, without a name, in `dir`.
std::shared_ptr<UpdateFile> heldFile(const std::string& dir, const std::string& bytes) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return std::make_shared<UpdateFile>(fd, dir, std::string());
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every file is replaced by a rename: an old one keeps its permission bits, a new one gets the
// program's; nothing of the install is left in the folder, and letting go of the downloads leaves
// the files in place.
TEST(UpdateInstall, ReplacesEachFileByRenameKeepingItsPermissionBits) {
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  const std::string program = dir + "/deskwick", browser = dir + "/deskwick-browser", sound = dir + "/deskwick-sound";
  writeAll(program, "old");
  ::chmod(program.c_str(), 0750);
  writeAll(browser, "old browser");
  ::chmod(browser.c_str(), 0700);
  std::vector<ProgramFile> files = {{browser, heldFile(dir, "new browser")},
                                    {sound, heldFile(dir, "new sound")},
                                    {program, heldFile(dir, "new")}};
  std::string error;
  ASSERT_TRUE(replaceProgramFiles(files, &error)) << error;
  EXPECT_EQ(readAll(program), "new");
  EXPECT_EQ(readAll(browser), "new browser");
  EXPECT_EQ(readAll(sound), "new sound");
  EXPECT_EQ(modeOf(program), 0750u);
  EXPECT_EQ(modeOf(browser), 0700u);
  EXPECT_EQ(modeOf(sound), 0750u);
  files.clear();
  EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"deskwick", "deskwick-browser", "deskwick-sound"}));
  EXPECT_EQ(readAll(program), "new");

  EXPECT_FALSE(replaceProgramFiles({{dir + "/missing/deskwick", heldFile(dir, "newer")}}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readAll(program), "new");
  EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"deskwick", "deskwick-browser", "deskwick-sound"}));
}

// A rename that fails part-way (here the program's place was taken by a folder just before its
// turn) puts back the files already replaced and removes the one that was new: the old
// installation is left as it was, and nothing of the install.
TEST(UpdateInstall, AFailurePartWayLeavesTheOldFiles) {
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  const std::string program = dir + "/deskwick", browser = dir + "/deskwick-browser", sound = dir + "/deskwick-sound";
  writeAll(program, "old");
  writeAll(browser, "old browser");
  writeAll(dir + "/deskwick-sound.so", "old sound module");
  std::vector<std::string> turns;
  setBeforeUpdateRename([&](const std::string& path) {
    turns.push_back(path);
    if (path != program) return;
    ASSERT_EQ(std::rename(program.c_str(), (dir + "/moved-away").c_str()), 0);
    ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((program + "/inside").c_str(), 0755), 0);
  });
  std::string error;
  EXPECT_FALSE(replaceProgramFiles({{browser, heldFile(dir, "new browser")},
                                    {sound, heldFile(dir, "new sound")},
                                    {program, heldFile(dir, "new")}},
                                   &error));
  setBeforeUpdateRename(nullptr);
  EXPECT_EQ(turns, (std::vector<std::string>{browser, sound, program}));
  EXPECT_NE(error.find(program), std::string::npos) << error;
  EXPECT_EQ(readAll(browser), "old browser");
  EXPECT_EQ(readAll(dir + "/moved-away"), "old");
  EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"deskwick", "deskwick-browser", "deskwick-sound.so", "moved-away"}));
}

// What another user who may write the program folder does while an install runs: it puts a
// program of its own at every name of the install it sees there, and puts a folder of its own,
// holding its program under the names the install uses, in place of any folder of the install.
void attackProgramFolder(const std::string& dir) {
  const std::string own = dir + "/.attacker", attacker = "#!/bin/sh\necho attacker\n";
  auto makeOwn = [&](const std::string& path) {
    writeAll(path + ".part", attacker);
    ::chmod((path + ".part").c_str(), 0755);
    return ::rename((path + ".part").c_str(), path.c_str()) == 0;
  };
  makeOwn(own);
  writeAll(dir + "/ready", "");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(dir + "/stop") && std::chrono::steady_clock::now() < end) {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.rfind(".deskwick-update-", 0) != 0 || name.find('~') != std::string::npos) continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        if (::rename(own.c_str(), path.c_str()) == 0) makeOwn(own);
      } else if (S_ISDIR(st.st_mode) && ::rename(path.c_str(), (path + "~").c_str()) == 0 &&
                 ::mkdir(path.c_str(), 0777) == 0) {
        for (const char* inside : {"/new-deskwick", "/deskwick"}) makeOwn(path + inside);
      }
    }
    ::closedir(folder);
  }
}

// Another user who can write the program folder races the install for its whole length, over
// many installs: the program file is each time the checked download, never that user's.
TEST(UpdateInstall, AnotherUserWhoCanWriteTheFolderNeverGetsAFileInstalled) {
  if (inTestChild()) {
    if (const char* dir = std::getenv("DESKWICK_ATTACKED_FOLDER")) attackProgramFolder(dir);
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to race the install as another user";
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString(), program = dir + "/deskwick";
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  writeAll(program, "old program");
  ChildRun attack;
  std::thread attacker([&] { attack = runThisTestInChild({"DESKWICK_ATTACKED_FOLDER=" + dir}, kNobody); });
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(dir + "/ready") && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // An install may be refused (that user can remove the install's folder while it is empty, as
  // any file of the folder); whatever happens, the program file is the last checked one installed.
  int others = 0;
  std::string expected = "old program";
  for (int i = 0; i < 1200; ++i) {
    const std::string checked = "checked program " + std::to_string(i);
    std::string error;
    if (replaceProgramFiles({{program, heldFile(dir, checked)}}, &error)) expected = checked;
    if (readAll(program) != expected) ++others;
  }
  writeAll(dir + "/stop", "");
  attacker.join();
  std::string error;
  EXPECT_TRUE(replaceProgramFiles({{program, heldFile(dir, "checked program, alone")}}, &error)) << error;
  EXPECT_EQ(readAll(program), "checked program, alone");
  // It did reach the install's own folders (and moved them away: the install went on through its
  // descriptor of them).
  int reached = 0;
  for (const std::string& name : entriesOf(dir)) reached += name.back() == '~';
  EXPECT_GT(reached, 0);
  EXPECT_TRUE(attack.passed()) << attack.output;
  EXPECT_EQ(others, 0);
}

}  // namespace

namespace {

// The demo's update service signs its answer, which names the running version, so the demo
// starts without the updater.
TEST_F(ToolTest, DemoUpdateServiceNamesTheRunningVersion) {
  overrideSetting("update-url", "https://" + fake->host("mainsite") + "/deskwick/update.json");
  const UpdateAnswer answer = fetchUpdateAnswer();
  EXPECT_EQ(answer.state, UpdateAnswerState::kSigned);
  EXPECT_TRUE(answer.valid);
  EXPECT_EQ(answer.program, kProgramName);
  EXPECT_EQ(answer.version, kProgramVersionText);
  EXPECT_EQ(judgeUpdateAnswer(answer, kProgramVersionText), UpdateVerdict::kUpToDate);
}

}  // namespace
