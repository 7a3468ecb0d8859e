#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include "marketplace/marketplace_globals.h"
#include "marketplace/saved_login.h"
#include "marketplace/secret_store.h"
#include "marketplace/web_client.h"
#include "support/held_lock.h"
#include "support/sandbox.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

// The tag of the default key text "DwKeepSafe": characters 3-11 of md5 08647b16e648df0e95639aea28b8bfee.
constexpr const char* kDefaultTag = "647B16E64";

class Scrambler : public ::testing::Test {
 protected:
  void SetUp() override { clearSettingOverrides(); }
  void TearDown() override { clearSettingOverrides(); }
};

TEST_F(Scrambler, DocumentedBytes) {
  const std::string key = scramblerKeyText();
  EXPECT_EQ(key, "DwKeepSafe");
  EXPECT_EQ(scramblerTag(key), kDefaultTag);
  EXPECT_EQ(scrambleText("ab", key), std::string("3B38") + kDefaultTag);  // 0x61 ^ 0x5A, 0x62 ^ 0x5A
  EXPECT_EQ(scrambleText("中", key), std::string("8C8A") + kDefaultTag);  // GBK D6 D0
  EXPECT_EQ(scrambleText("", key), kDefaultTag);

  overrideSetting("scrambler-xor", "0x21");
  EXPECT_EQ(scrambleText("a", key), std::string("40") + kDefaultTag);
}

TEST_F(Scrambler, RoundTripsAndRefusesForeignValues) {
  const std::string key = scramblerKeyText();
  for (const std::string text : {"demo_seller", "密码&=%中文 口令", "a=1; b=2", "Z"}) {
    SCOPED_TRACE(text);
    const std::string scrambled = scrambleText(text, key);
    const std::string hex = scrambled.substr(0, scrambled.size() - 9);
    EXPECT_EQ(hex.size() % 2, 0u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(unscrambleText(scrambled, key), text);
    EXPECT_EQ(unscrambleText(scrambled, "OtherKey01"), "");
  }
  for (const std::string bad : {"", "ABC", "3B38", "3B38647b16e64"}) {
    EXPECT_EQ(unscrambleText(bad, key), "") << bad;
  }
}

TEST_F(Scrambler, HexHelpers) {
  EXPECT_EQ(byteToHex(10), "0A");
  EXPECT_EQ(byteToHex(255), "FF");
  EXPECT_EQ(byteToHex(0), "00");
  EXPECT_EQ(bytesToHex(std::string("\x01\xab", 2)), "01AB");
  EXPECT_EQ(hexToBytes("414"), std::string("A\x04", 2));  // the odd last digit converts alone
  EXPECT_EQ(hexToBytes("4a"), "J");
  EXPECT_EQ(hexToNumber("ff"), 255);
  EXPECT_EQ(hexToNumber("1G"), 14);  // a non-digit counts -2
  EXPECT_EQ(hexToNumber(""), 0);
  // A number past the range stops at its end of the range.
  EXPECT_EQ(hexToNumber("7fffffffffffffff"), LLONG_MAX);
  EXPECT_EQ(hexToNumber("8000000000000000"), LLONG_MAX);
  EXPECT_EQ(hexToNumber(std::string(40, 'F')), LLONG_MAX);
  EXPECT_EQ(hexToNumber(std::string(40, 'G')), LLONG_MIN);
  EXPECT_EQ(hexToNumber("F" + std::string(30, 'G')), LLONG_MAX);
}

// The saved login without a Secret Service: everything scrambled in a file only its owner reads.
class SavedLoginFile : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettingOverrides();
    resetMarketplaceGlobals();
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/deskwick-bus", 1);
    std::filesystem::remove(savedLoginPath());
  }
  void TearDown() override {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    resetMarketplaceGlobals();
  }
};

TEST_F(SavedLoginFile, ScrambledFileOwnerOnlyAndPasswordOnlyWhenRemembered) {
  ASSERT_FALSE(secretServiceAvailable());
  gSavedOpenId.set("OID-1");
  gSavedAccessToken.set("token-secret-1");
  gSessionCookies.set("zbj_auth=cookie-secret-1; userid=13467890");
  SavedLogin typed{"张三", "pass-secret-1", false};
  syncSavedLogin(1, typed);

  const std::string path = savedLoginPath();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string file = readWholeFile(path);
  for (const char* secret : {"pass-secret-1", "token-secret-1", "cookie-secret-1", "张三"}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  }
  const std::string key = scramblerKeyText();
  EXPECT_EQ(readIniValue(path, "登录", "用户"), scrambleText("张三", key));
  EXPECT_EQ(readIniValue(path, "登录", "密码"), scrambleText("", key));
  EXPECT_EQ(readIniValue(path, "登录", "accesstoken"), scrambleText("token-secret-1", key));
  EXPECT_EQ(readIniValue(path, "登录", "提交cookies_w"), scrambleText(gSessionCookies.get(), key));

  resetMarketplaceGlobals();
  SavedLogin loaded;
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "张三");
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(gSavedOpenId.get(), "OID-1");
  EXPECT_EQ(gSavedAccessToken.get(), "token-secret-1");
  EXPECT_EQ(gSessionCookies.get(), "zbj_auth=cookie-secret-1; userid=13467890");

  typed.rememberPassword = true;
  syncSavedLogin(1, typed);
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.password, "pass-secret-1");

  // A file written with another key text reads as empty values.
  overrideSetting("scrambler-key", "AnotherKey");
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "");
  EXPECT_EQ(gSavedAccessToken.get(), "");
}

// Saves login number k: every one of its values names k.
void saveNumbered(int k) {
  const std::string n = std::to_string(k);
  gSavedOpenId.set("oid-" + n);
  gSavedAccessToken.set("tok-" + n);
  gSessionCookies.set("c=" + n);
  SavedLogin login{"user-" + n, "pw-" + n, true};
  syncSavedLogin(1, login);
}

// The number of the login loaded, or -1 when its values come from different saves.
int loadNumbered() {
  SavedLogin loaded;
  syncSavedLogin(0, loaded);
  if (loaded.userName.rfind("user-", 0) != 0) return -1;
  const std::string n = loaded.userName.substr(5);
  const bool same = loaded.password == "pw-" + n && gSavedOpenId.get() == "oid-" + n &&
                    gSavedAccessToken.get() == "tok-" + n && gSessionCookies.get() == "c=" + n;
  return same ? std::stoi(n) : -1;
}

// The second copy of runMixedLoadsBesideASecondCopy: saves logins 1, 3, 5 ... in the first copy's
// documents folder until that copy leaves the stop file. True when this process is that copy.
bool runAsSecondCopy() {
  const char* stop = std::getenv("DESKWICK_SECOND_COPY_STOP");
  if (!stop) return false;
  setenv("HOME", std::getenv("DESKWICK_SECOND_COPY_HOME"), 1);
  for (int k = 1; !std::filesystem::exists(stop); k += 2) saveNumbered(k);
  return true;
}

// This test started again as a second copy of the program that keeps saving (runAsSecondCopy)
// until the copy that started it leaves its stop file.
class SecondCopy {
 public:
  SecondCopy() : stop_(sandboxHome() + "/second-copy-stop") {
    std::filesystem::remove(stop_);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter =
        std::string("--gtest_filter=") + testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
        "." + testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("DESKWICK_SECOND_COPY_STOP", stop_.c_str(), 1);
    setenv("DESKWICK_SECOND_COPY_HOME", sandboxHome().c_str(), 1);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, environ);
    unsetenv("DESKWICK_SECOND_COPY_STOP");
    unsetenv("DESKWICK_SECOND_COPY_HOME");
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) pid_ = 0;
  }
  // The copy ends after the save it is in.
  void stop() const { std::ofstream(stop_) << "stop"; }
  // Stops the copy and waits for it to end, as it does, with success.
  ~SecondCopy() {
    stop();
    if (pid_ == 0) return;
    ::kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  bool started() const { return pid_ != 0; }
  pid_t pid() const { return pid_; }
  // Until the copy's first save has replaced the file `firstSave` read.
  void waitForItsFirstSave(const std::string& firstSave) const {
    for (int i = 0; i < 2000 && readWholeFile(savedLoginPath()) == firstSave; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  std::string stop_;
  pid_t pid_ = 0;
};

// Starts a second copy that keeps saving, while this copy saves even-numbered logins and loads in
// turn; returns how many of `loads` loads mixed two saves.
int mixedLoadsBesideASecondCopy(int loads) {
  saveNumbered(0);
  const std::string firstSave = readWholeFile(savedLoginPath());
  const SecondCopy second;
  if (!second.started()) return loads;
  second.waitForItsFirstSave(firstSave);
  int mixed = 0;
  for (int i = 0; i < loads; ++i) {
    if (loadNumbered() < 0) ++mixed;
    saveNumbered(2 * i + 2);
  }
  return mixed;
}

TEST_F(SavedLoginFile, TwoCopiesSavingAndLoadingNeverMixTwoLogins) {
  if (runAsSecondCopy()) return;
  EXPECT_EQ(mixedLoadsBesideASecondCopy(600), 0);
}

// Saves of two copies take turns on a lock file of their own, never on the documents folder, which
// any user who may open it could lock; a load waits for neither.
TEST_F(SavedLoginFile, SavesTakeTurnsOnALockFileOfTheirOwn) {
  using namespace std::chrono_literals;
  const auto since = [](auto start) { return std::chrono::steady_clock::now() - start; };
  const std::string lockFile = savedLoginLockFile();
  gSavedAccessToken.set("token-1");
  SavedLogin typed{"seller-1", "pw-1", true};
  SavedLogin loaded;

  ASSERT_TRUE(ensureDirectory(documentsFolder()));
  const HeldLock folder(documentsFolder(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder.held());
  auto start = std::chrono::steady_clock::now();
  syncSavedLogin(1, typed);
  EXPECT_LT(since(start), 1s);
  struct stat st {};
  ASSERT_EQ(lstat(lockFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Another copy holds the lock file: a load goes ahead, a save waits until it is let go.
  std::optional<HeldLock> other(std::in_place, lockFile, O_RDWR);
  ASSERT_TRUE(other->held());
  start = std::chrono::steady_clock::now();
  syncSavedLogin(0, loaded);
  EXPECT_LT(since(start), 1s);
  EXPECT_EQ(loaded.userName, "seller-1");
  EXPECT_EQ(loaded.password, "pw-1");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    other.reset();
  });
  typed.userName = "seller-2";
  start = std::chrono::steady_clock::now();
  syncSavedLogin(1, typed);
  const auto waited = since(start);
  release.join();
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 4s);  // the turn came, not the end of the wait
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "seller-2");

  // A symlink in the lock file's place is neither followed nor waited for, and no save goes on
  // without the lock: the file stays as it was, and the save says so.
  const std::string elsewhere = sandboxHome() + "/not-a-lock";
  ASSERT_TRUE(std::filesystem::remove(lockFile));
  std::filesystem::create_symlink(elsewhere, lockFile);
  typed.userName = "seller-3";
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(saveSavedLogin(savedLoginValuesNow(typed)), "登录信息未保存（锁文件 deskwick_config.lock 无法使用），下次启动请重新登录。");
  EXPECT_LT(since(start), 1s);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_TRUE(std::filesystem::is_symlink(lockFile));
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "seller-2");
  std::filesystem::remove(lockFile);
}

// Runs the current test again inside a private D-Bus session with a real keyring daemon, so the
// desktop's own keyring is never touched. In that run `ready` is set once the service answers,
// with the settings and globals fresh; the first run checks that the second one passed.
void runInPrivateKeyring(bool& ready) {
  ready = false;
  if (std::getenv("DESKWICK_KEYRING_CHILD")) {
    clearSettingOverrides();
    resetMarketplaceGlobals();
    ASSERT_TRUE(secretServiceAvailable());
    ready = true;
    return;
  }
  if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0) {
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  }
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "DESKWICK_KEYRING_CHILD=1 dbus-run-session -- sh -c 'printf keyring-pw | gnome-keyring-daemon "
      "--unlock --components=secrets --daemonize >/dev/null && exec \"$0\" --gtest_filter=" +
      std::string(test->test_suite_name()) + "." + test->name() + "' '" + self + "' 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// With a Secret Service the secrets leave the file.
TEST(SavedLoginKeyring, SecretsGoToTheSecretService) {
  if (runAsSecondCopy()) return;
  bool ready = false;
  runInPrivateKeyring(ready);
  if (!ready) return;
  gSavedOpenId.set("OID-2");
  gSavedAccessToken.set("token-secret-2");
  gSessionCookies.set("zbj_auth=cookie-secret-2");
  SavedLogin typed{"demo_seller", "pass-secret-2", true};
  syncSavedLogin(1, typed);

  // The file holds no secret: it marks them as held by the service, under the id of this save.
  const std::string path = savedLoginPath();
  const std::string key = scramblerKeyText();
  const std::string save = readIniValue(path, "登录", "secret-save");
  EXPECT_EQ(save.size(), 32u);
  EXPECT_EQ(lookupSecret("password", save).value_or("?"), "pass-secret-2");
  EXPECT_EQ(lookupSecret("accesstoken", save).value_or("?"), "token-secret-2");
  EXPECT_EQ(lookupSecret("cookies", save).value_or("?"), "zbj_auth=cookie-secret-2");
  EXPECT_EQ(readIniValue(path, "登录", "密码"), "keyring");
  EXPECT_EQ(readIniValue(path, "登录", "accesstoken"), "keyring");
  EXPECT_EQ(readIniValue(path, "登录", "用户"), scrambleText("demo_seller", key));
  const std::string file = readWholeFile(path);
  for (const char* secret : {"pass-secret-2", "token-secret-2", "cookie-secret-2"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;

  resetMarketplaceGlobals();
  SavedLogin loaded;
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "demo_seller");
  EXPECT_EQ(loaded.password, "pass-secret-2");
  EXPECT_EQ(gSavedOpenId.get(), "OID-2");
  EXPECT_EQ(gSavedAccessToken.get(), "token-secret-2");
  EXPECT_EQ(gSessionCookies.get(), "zbj_auth=cookie-secret-2");

  // A login saved while the service was out of reach ("file" stands for a keyring that does not
  // answer) is newer than what the keyring still holds. A load leaves the keyring as it is; the
  // keyring's copy goes with the next save that reaches it.
  overrideSetting("secret-store", "file");
  gSavedAccessToken.set("token-secret-3");
  typed.password = "pass-secret-3";
  syncSavedLogin(1, typed);
  clearSettingOverrides();
  EXPECT_EQ(lookupSecret("accesstoken", save).value_or("?"), "token-secret-2");
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.password, "pass-secret-3");
  EXPECT_EQ(gSavedAccessToken.get(), "token-secret-3");
  EXPECT_EQ(lookupSecret("accesstoken", save).value_or("?"), "token-secret-2");

  // Unticking "remember the password" with the keyring out of reach: the next start, with the
  // keyring back, does not bring the keyring's password into the login box.
  typed.password = "pass-secret-4";
  syncSavedLogin(1, typed);
  EXPECT_FALSE(lookupSecret("accesstoken", save).has_value());
  const std::string save4 = readIniValue(path, "登录", "secret-save");
  ASSERT_EQ(lookupSecret("password", save4).value_or("?"), "pass-secret-4");
  overrideSetting("secret-store", "file");
  typed.rememberPassword = false;
  syncSavedLogin(1, typed);
  clearSettingOverrides();
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(loaded.userName, "demo_seller");

  // Unticked with the keyring answering: no password in the file or the keyring.
  typed.rememberPassword = true;
  syncSavedLogin(1, typed);
  EXPECT_FALSE(lookupSecret("password", save4).has_value());
  typed.rememberPassword = false;
  syncSavedLogin(1, typed);
  const std::string save6 = readIniValue(path, "登录", "secret-save");
  EXPECT_FALSE(lookupSecret("password", save6).has_value());
  EXPECT_EQ(readIniValue(path, "登录", "密码"), scrambleText("", key));
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.password, "");

  // Two copies saving and loading with the keyring never mix two logins either.
  EXPECT_EQ(mixedLoadsBesideASecondCopy(20), 0);
}

// A copy held inside its save (stopped there while it holds the lock) for longer than any save
// takes is waited for: the other copy's save goes on only once it has the lock, so neither removes
// the secrets of the other's save and the next start has every value of the last save.
TEST(SavedLoginKeyring, ACopyHeldInsideItsSaveIsWaitedFor) {
  using namespace std::chrono_literals;
  if (runAsSecondCopy()) return;
  bool ready = false;
  runInPrivateKeyring(ready);
  if (!ready) return;
  saveNumbered(0);
  const std::string firstSave = readWholeFile(savedLoginPath());
  const SecondCopy second;
  ASSERT_TRUE(second.started());
  second.waitForItsFirstSave(firstSave);
  // Caught inside a save: stopped while the lock is taken, and still holding it once stopped.
  bool caught = false;
  for (int attempt = 0; attempt < 2000 && !caught; ++attempt) {
    if (HeldLock(savedLoginLockFile(), O_RDWR).held()) continue;
    ASSERT_EQ(::kill(second.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(second.pid(), &status, WUNTRACED), second.pid());
    caught = !HeldLock(savedLoginLockFile(), O_RDWR).held();
    if (!caught) ::kill(second.pid(), SIGCONT);
  }
  ASSERT_TRUE(caught);

  std::atomic<bool> done{false};
  std::thread save([&] {
    saveNumbered(100);
    done = true;
  });
  std::this_thread::sleep_for(7s);
  EXPECT_FALSE(done) << "the save went on while another copy held the lock";
  second.stop();
  ::kill(second.pid(), SIGCONT);
  save.join();
  EXPECT_EQ(loadNumbered(), 100);
}

// A start that finds no saved login it can read, with the keyring answering, leaves the keyring's
// secrets alone: once the file is back, the next start has every secret again.
TEST(SavedLoginKeyring, AStartWithoutItsFileKeepsTheSecrets) {
  bool ready = false;
  runInPrivateKeyring(ready);
  if (!ready) return;
  const std::string path = savedLoginPath();
  const std::string away = path + ".away";
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<bool()> putInPlace;  // what the start finds where the file was moved from
  };
  std::vector<Case> cases = {
      {"missing", [] { return true; }},
      {"too large to read",
       [&] {
         std::ofstream(path) << "x";
         fs::resize_file(path, kMaxProgramFileBytes + 1);
         return true;
       }},
      {"a folder", [&] { return fs::create_directory(path); }},
      {"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }},
  };
  // Root reads a file whatever its mode.
  if (geteuid() != 0)
    cases.push_back({"not readable", [&] { return fs::copy_file(away, path) && chmod(path.c_str(), 0) == 0; }});
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(++k);
    gSavedOpenId.set("OID-" + n);
    gSavedAccessToken.set("token-secret-" + n);
    gSessionCookies.set("zbj_auth=cookie-secret-" + n);
    SavedLogin typed{"seller-" + n, "pass-secret-" + n, true};
    syncSavedLogin(1, typed);
    const std::string save = readIniValue(path, "登录", "secret-save");
    ASSERT_EQ(lookupSecret("password", save).value_or("?"), "pass-secret-" + n);

    resetMarketplaceGlobals();
    fs::rename(path, away);
    ASSERT_TRUE(c.putInPlace());
    SavedLogin atStart;
    syncSavedLogin(0, atStart);
    EXPECT_EQ(atStart.userName, "");
    EXPECT_EQ(atStart.password, "");
    EXPECT_EQ(gSavedAccessToken.get(), "");
    fs::remove_all(path);
    fs::rename(away, path);

    resetMarketplaceGlobals();
    SavedLogin loaded;
    syncSavedLogin(0, loaded);
    EXPECT_EQ(loaded.userName, "seller-" + n);
    EXPECT_EQ(loaded.password, "pass-secret-" + n);
    EXPECT_EQ(gSavedOpenId.get(), "OID-" + n);
    EXPECT_EQ(gSavedAccessToken.get(), "token-secret-" + n);
    EXPECT_EQ(gSessionCookies.get(), "zbj_auth=cookie-secret-" + n);
  }
}

}  // namespace
