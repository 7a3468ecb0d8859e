// The memory soak: a long day of the resident program in fast motion, against the in-process fake
// marketplace with the kit's manual clock. Chat polls with a new customer each time (every one
// raising a balloon and a sound through the program's own paths, on the recording tray and sound),
// chat-window openings and closings, provider searches (some overtaken by the next one), the provider
// search window closed and opened again, toasts, and sounds through the program's own sound player
// process (with no sound server to reach, so each ends at once).
// After a warm-up of each, the figures are read before and after every phase; the run fails when the
// figure grew by 2 MB or more over the whole run. The figure is VmRSS, or the live heap in a build
// with AddressSanitizer (which holds freed memory back).
//
//   memory_soak [--polls N] [--openings N] [--searches N] [--reopenings N] [--toasts N] [--sounds N]
//
// Not a ctest test: it takes minutes. scripts/soak builds and runs it.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/timers.h"
#include "gui/program_loop.h"
#include "gui/sound_player.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "shell/chat_window.h"
#include "shell/main_panel.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "support/memory_figures.h"
#include "support/sandbox.h"
#include "tools/provider_search.h"
#include "tools/tools.h"
#include "util/heap.h"
#include "util/threads.h"

namespace {

constexpr long kBoundKiB = 2048;
constexpr int kShopsPerSearch = 10;
constexpr const char* kHistoryUid = "20461234";  // the fixture conversation with a history page

struct Figures {
  long rssKiB = 0;
  long heapKiB = 0;
};

Figures readFigures() { return {residentKiB(), static_cast<long>(liveHeapBytes() / 1024)}; }

long figureOf(const Figures& f) { return addressSanitized() ? f.heapKiB : f.rssKiB; }

struct Plan {
  int polls = 10000;
  int openings = 1000;
  int searches = 1000;
  int reopenings = 1000;
  int toasts = 1000;
  int sounds = 1000;
};

bool parsePlan(int argc, char** argv, Plan& plan) {
  for (int i = 1; i < argc; ++i) {
    int* target = nullptr;
    if (std::strcmp(argv[i], "--polls") == 0) target = &plan.polls;
    if (std::strcmp(argv[i], "--openings") == 0) target = &plan.openings;
    if (std::strcmp(argv[i], "--searches") == 0) target = &plan.searches;
    if (std::strcmp(argv[i], "--reopenings") == 0) target = &plan.reopenings;
    if (std::strcmp(argv[i], "--toasts") == 0) target = &plan.toasts;
    if (std::strcmp(argv[i], "--sounds") == 0) target = &plan.sounds;
    if (!target || i + 1 >= argc) return false;
    *target = std::atoi(argv[++i]);
    if (*target < 0) return false;
  }
  return true;
}

// The signed-in fixture of the chat-poll and panel-memory tests, driven by hand instead of by the
// test framework.
class Soak : public SignedInClockTest {
 public:
  void TestBody() override {}

  bool start() {
    registerToolWindows();
    SetUp();
    if (HasFailure()) return false;
    // The fixture records every toast for its tests; the soak only counts them.
    setToastObserver([this](const std::string&) { ++toastsShown_; });
    fake->setPage("usercentre", "/notice/ChatV2-page-1.html", chatPage());
    fake->route("mobile", "POST", "/shop/asyShopList", [this](const RecordedRequest& r) { return shops(r); });
    panel_ = gui::Window::load(kMainPanelId);
    if (!panel_) return false;
    if (!waitFor([&] { return chatList().itemCount() == 6 && !chatWorkBusy(); }) || !settle()) return false;
    // The first fill's news came as well.
    platform->tray.balloons.clear();
    platform->sound.played.clear();
    return true;
  }

  void finish() {
    TearDown();
    setToastObserver(nullptr);
  }

  // One poll per new customer: the list refills, the new conversation gets its badge, and the
  // balloon and sound come.
  bool polls(int count) {
    for (int i = 0; i < count; ++i) {
      ++customer_;
      fake->setPage("usercentre", "/notice/ChatV2-page-1.html", chatPage());
      gui::advanceClock(kChatPollIntervalMs);
      if (!waitFor([&] { return !chatWorkBusy(); })) return fail("a chat poll did not end");
      gui::processEvents();
      if (chatList().elementText(1, 8) != uidOf(customer_)) return fail("the new conversation is not on top");
      if (platform->tray.balloons.size() != 1 || platform->sound.played.size() != 1)
        return fail("a new conversation raised no balloon and sound");
      platform->tray.balloons.clear();
      platform->sound.played.clear();
      ++balloons_;
      fake->clearRequests();
    }
    return true;
  }

  // Openings of the conversation with a history and of the newest one, each closed again.
  bool openings(int count) {
    for (int i = 0; i < count; ++i) {
      const bool withHistory = i % 2 == 0;
      const int item = withHistory ? itemOf(kHistoryUid) : 1;
      if (item == 0) return fail("the conversation with a history is not in the list");
      chatList().fireElementClick(item, 2);
      gui::Window* chat = gui::findWindowById(kChatWindowId);
      if (!chat) return fail("the chat window did not open");
      const int rows = withHistory ? 8 : 2;
      if (!waitFor([&] {
            return gChatView && gChatView->getItemCount() == rows && chat->label("标签_诚信度").text() != "诚信度：";
          }))
        return fail("a conversation did not load");
      chat->button("按钮_关闭").fireClick();
      fake->clearRequests();
    }
    return settle();
  }

  // Searches of ten shops with pictures in the open window; every tenth is overtaken by the next
  // before its answer came.
  bool searches(int count) {
    for (int i = 0; i < count; ++i) {
      gui::Window* w = gui::findWindowById(kProviderSearchWindowId);
      if (!w) w = gui::Window::load(kProviderSearchWindowId);
      if (!w) return fail("no provider search window");
      gui::IconList& list = w->iconList("查找_列表");
      list.clearItems();
      if (i % 10 == 9) {
        w->edit("编辑框_查询").setText("slow" + std::to_string(i));
        w->button("按钮EX_查找").fireClick();
      }
      w->edit("编辑框_查询").setText("logo" + std::to_string(i));
      w->button("按钮EX_查找").fireClick();
      if (!waitFor([&] { return list.itemCount() == kShopsPerSearch && list.elementPicture(kShopsPerSearch, 1) != 0; }))
        return fail("a search showed no shops");
      fake->clearRequests();
    }
    return settle();
  }

  // The provider search window destroyed and loaded again, as a seller closes and reopens a tool.
  bool reopenings(int count) {
    for (int i = 0; i < count; ++i) {
      if (gui::Window* w = gui::findWindowById(kProviderSearchWindowId)) w->destroy();
      // The event loop frees a destroyed window once it is back at its top; this loop never returns
      // there, so it hands the freeing over itself.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      gui::Window* w = gui::Window::load(kProviderSearchWindowId);
      if (!w) return fail("the provider search window did not open again");
      w->show();
      gui::processEvents();
    }
    return settle();
  }

  bool toasts(int count) {
    const int before = toastsShown_;
    for (int i = 0; i < count; ++i) {
      showToast("配置成功 " + std::to_string(i));
      gui::advanceClock(1800);
      // The clock also ticks the chat poll, which finds the list unchanged.
      if (!waitFor([] { return !chatWorkBusy(); })) return fail("a chat poll did not end");
      gui::processEvents();
      fake->clearRequests();
    }
    if (toastsShown_ - before != count) return fail("not every toast was shown");
    return settle();
  }

  // One sound after another through the program's player process, each started once the last
  // one ended.
  bool sounds(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "sound" + std::to_string(i % 5 + 1) + ".wav";
      if (!waitFor([&] { return soundPlayer_->play(name); })) return fail("a sound player did not end");
    }
    if (!waitFor([] { return !hasChildProcess(); })) return fail("a sound player was not reaped");
    return settle();
  }

  int balloons() const { return balloons_; }
  int toastsShown() const { return toastsShown_; }
  int imageListCount() const { return gImageList.count(); }

 private:
  static std::string uidOf(int customer) { return std::to_string(40000000 + customer); }

  // The fixture's three conversations under the three newest customers, each with a picture
  // address of its own.
  std::string chatPage() const {
    std::string page = loadFixture("usercentre/notice/ChatV2-page-1.html");
    std::string entries;
    for (int n = customer_; n > customer_ - 3; --n) {
      const std::string uid = uidOf(n);
      entries += u8"<dl class=\"user-information clearfix\"><dt><a href=\"http://{{host:usercentre}}/notice/"
                 u8"ChatDetailV2-page-1-dialogueUserId-" + uid + u8".html?uid=" + uid + u8"&type=1\"><img src=\""
                 u8"http://{{host:avatar}}/013/57/92/200x200_avatar_12.jpg?customer=" + uid + u8"\" alt=\"客户" +
                 std::to_string(n) + u8"\"></a></dt><dd><p class=\"gray6 msg-detail\">在吗</p>"
                 u8"<span class=\"likto time\">10:05</span></dd></dl>";
    }
    const std::string mark = "<div class=\"chat-list\">";
    page.insert(page.find(mark) + mark.size(), entries);
    return page;
  }

  // Ten shops whose pictures have addresses no search had before; a "slow" search answers late.
  FakeResponse shops(const RecordedRequest& request) {
    const int search = ++searchAnswers_;
    const std::string face = "http://" + fake->host("avatar") + "/avatar/13467890/middle.png?shop=";
    std::string list;
    for (int i = 0; i < kShopsPerSearch; ++i) {
      if (i) list += ",";
      list += R"({"brandname":"shop)" + std::to_string(i) + R"(","userId":)" + std::to_string(100 + i) +
              R"(,"ability":"A","face":")" + face + std::to_string(search) + "-" + std::to_string(i) +
              R"(","latest_90_day_num":1,"latest_90_day_amount":"1.00","provinceName":"","cityName":"",)"
              R"("nickname":"n","goodCommentRation_all":"99%","serviceArea":"x"})";
    }
    FakeResponse reply = FakeResponse::text(R"({"status":0,"data":{"list":[)" + list + "]}}", "application/json");
    if (request.body.find("keyword=slow") != std::string::npos) reply.delay = std::chrono::milliseconds(40);
    return reply;
  }

  gui::IconList& chatList() { return panel_->iconList("聊天_列表"); }

  int itemOf(const std::string& uid) {
    for (int i = 1; i <= chatList().itemCount(); ++i)
      if (chatList().elementText(i, 8) == uid) return i;
    return 0;
  }

  // Lets window events run until `done` holds; false after 20 s.
  static bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      gui::waitProcessingEvents(1);
    }
    return true;
  }

  // Every worker ended and its results applied or dropped.
  bool settle() {
    if (!waitFor([] { return runningWorkerCount() == 0; })) return fail("workers did not end");
    gui::processEvents();
    fake->clearRequests();
    return true;
  }

  // A child process of this one, running or not yet reaped.
  static bool hasChildProcess() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile children(tasks.filePath(task + QStringLiteral("/children")));
      if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty()) return true;
    }
    return false;
  }

  static bool fail(const char* what) {
    std::fprintf(stderr, "soak: %s\n", what);
    return false;
  }

  gui::Window* panel_ = nullptr;
  std::unique_ptr<gui::SoundPlayer> soundPlayer_ =
      gui::makeProcessSoundPlayer({.program = QStringLiteral(DESKWICK_SOUND_PLAYER)});
  int customer_ = 3;
  int balloons_ = 0;
  int toastsShown_ = 0;
  std::atomic<int> searchAnswers_{0};
};

// The offscreen platform warns on every toast's fade and every raise: thousands of lines that say
// nothing about the program. They are counted instead; every other message goes through.
std::atomic<long> gPlatformNotices{0};
QtMessageHandler gPreviousHandler = nullptr;

void dropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message == QLatin1String("This plugin does not support setting window opacity") ||
                               message == QLatin1String("This plugin does not support raise()"))) {
    ++gPlatformNotices;
    return;
  }
  if (gPreviousHandler) gPreviousHandler(type, context, message);
}

struct Phase {
  const char* name;
  int count;
  std::function<bool(int)> run;
};

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  if (!parsePlan(argc, argv, plan)) {
    std::fprintf(stderr, "usage: %s [--polls N] [--openings N] [--searches N] [--reopenings N] [--toasts N] [--sounds N]\n",
                 argv[0]);
    return 2;
  }
  // As the program's own start does, before any thread exists.
  configureHeapForResidentProcess();
  enterTestSandbox();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The sound players find no sound server: nothing is heard, and each ends at once.
  qputenv("PULSE_SERVER", QByteArray("unix:") + QByteArray::fromStdString(sandboxHome()) + "/no-sound-server");
  QApplication app(argc, argv);
  gui::limitDrawingCaches();
  gPreviousHandler = qInstallMessageHandler(dropPlatformNotices);

  const auto started = std::chrono::steady_clock::now();
  int rc = 1;
  {
    Soak soak;
    if (soak.start()) {
      const Phase phases[] = {
          {"chat polls", plan.polls, [&](int n) { return soak.polls(n); }},
          {"chat window openings", plan.openings, [&](int n) { return soak.openings(n); }},
          {"provider searches", plan.searches, [&](int n) { return soak.searches(n); }},
          {"tool window reopenings", plan.reopenings, [&](int n) { return soak.reopenings(n); }},
          {"toasts", plan.toasts, [&](int n) { return soak.toasts(n); }},
          {"sounds", plan.sounds, [&](int n) { return soak.sounds(n); }},
      };
      bool ok = true;
      // Warm-up: caches of fonts, pictures, connections and windows fill on the first rounds.
      for (const Phase& p : phases) ok = ok && p.run(std::min(p.count, 100));
      const Figures base = readFigures();
      std::printf("memory soak (%s; the bound applies to %s)\n", addressSanitized() ? "AddressSanitizer" : "plain build",
                  memoryFigureName());
      std::printf("%-22s %7s %8s %22s %24s\n", "phase", "count", "seconds", "VmRSS KiB before>after",
                  "live heap KiB before>after");
      std::printf("%-22s %7s %8s %22ld %24ld\n", "after warm-up", "", "", base.rssKiB, base.heapKiB);
      for (const Phase& p : phases) {
        if (!ok) break;
        const Figures before = readFigures();
        const auto t0 = std::chrono::steady_clock::now();
        ok = p.run(p.count);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const Figures after = readFigures();
        std::printf("%-22s %7d %8.1f %10ld > %-10ld %11ld > %-11ld\n", p.name, p.count, seconds, before.rssKiB,
                    after.rssKiB, before.heapKiB, after.heapKiB);
        std::fflush(stdout);
      }
      const Figures end = readFigures();
      const long grown = figureOf(end) - figureOf(base);
      std::printf("balloons %d, toasts %d, image list %d pictures\n", soak.balloons(), soak.toastsShown(),
                  soak.imageListCount());
      std::printf("growth after warm-up: VmRSS %+ld KiB, live heap %+ld KiB; bound: %s below %ld KiB\n",
                  end.rssKiB - base.rssKiB, end.heapKiB - base.heapKiB, memoryFigureName(), kBoundKiB);
      if (ok && grown < kBoundKiB) rc = 0;
      std::printf("%s\n", !ok ? "FAILED: the run did not complete" : rc == 0 ? "PASSED" : "FAILED: memory grew");
    }
    soak.finish();
  }
  std::printf("offscreen platform warnings left out (window opacity, raise): %ld\n", gPlatformNotices.load());
  std::printf("total time %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  std::error_code ec;
  std::filesystem::remove_all(sandboxHome(), ec);
  return rc;
}
