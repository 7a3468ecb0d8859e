/*
 * Plays customers who write to the assistant by rewriting pages of a FakeMarketplace. Each addChat
 * puts one more list entry in front of those added before, splices them all into a freshly loaded
 * chat list fixture, and publishes a history page for the new uid. start runs addChat on a worker
 * thread once per period until stop, which the destructor also calls. mutex_ makes addChat calls
 * run one at a time and lets stop wake the waiting thread at once.
 */
#include "support/demo_chats.h"

#include <ctime>

#include "support/fake_marketplace.h"

namespace {

constexpr const char* kChatListPath = "/notice/ChatV2-page-1.html";
constexpr const char* kListMark = "<div class=\"chat-list\">";
constexpr const char* kAvatar = "http://{{host:avatar}}/020/46/12/200x200_avatar_34.jpg";

// Local wall-clock time as "HH:MM", for example 09:05, matching how the list shows today's
// messages.
std::string nowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

DemoChatSchedule::DemoChatSchedule(FakeMarketplace& fake) : fake_(fake) {}

DemoChatSchedule::~DemoChatSchedule() { stop(); }

void DemoChatSchedule::start(std::chrono::milliseconds period) {
  // A running schedule is stopped and joined first, so calling start again replaces its period.
  stop();
  if (period.count() <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this, period] {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns true only when stopping_ is set, and false on each timeout, which adds one
    // chat.
    while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
      // addChat takes mutex_ itself, so the lock must be released around it or the thread would
      // deadlock.
      lock.unlock();
      addChat();
      lock.lock();
    }
  });
}

void DemoChatSchedule::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string DemoChatSchedule::addChat() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Customers are numbered from 1, so the first uid is the base number plus one.
  const int n = added_ + 1;
  const std::string uid = std::to_string(20461300 + n);
  const std::string nick = u8"演示客户" + std::to_string(n);
  const std::string message = u8"您好，想咨询一下第 " + std::to_string(n) + u8" 个需求的报价";
  const std::string time = nowText();

  entries_ = u8"\n    <dl class=\"user-information clearfix\">\n      <dt><a href=\"http://{{host:usercentre}}"
             u8"/notice/ChatDetailV2-page-1-dialogueUserId-" + uid + u8".html?uid=" + uid +
             u8"&type=1\" target=\"_blank\"><img src=\"" + kAvatar + u8"\" alt=\"" + nick +
             u8"\" width=\"48\" height=\"48\"></a></dt>\n      <dd>\n        <p class=\"gray6 msg-detail\">" + message +
             u8"</p>\n        <span class=\"likto time\">" + time + u8"</span>\n      </dd>\n    </dl>" + entries_;
  // The fixture is reloaded on each call and every entry added so far is inserted right after the
  // list's opening div. If that mark is missing, the list is served unchanged.
  std::string list = loadFixture("usercentre/notice/ChatV2-page-1.html");
  const size_t at = list.find(kListMark);
  if (at != std::string::npos) list.insert(at + std::string(kListMark).size(), entries_);

  const std::string history =
      u8"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>聊天记录 - 猪八戒用户中心</title>\n</head>\n"
      u8"<body>\n<div class=\"notice-main\">\n  <h3 class=\"chat-title\">与 " + nick +
      u8" 的聊天记录</h3>\n  <div class=\"chat-detail\">\n    <dl class=\"chat-item\"><dt><a href=\"http://{{host:home}}/" +
      uid + u8"?uid=" + uid + u8"&from=chat\"><img src=\"" + kAvatar + u8"\" alt=\"" + nick +
      u8"\"></a></dt>\n      <dd><span>" + time + u8"</span><p class=\"gray6 msg-detail\">" + message +
      u8"</p></dd>\n    </dl>\n  </div>\n  <div class=\"pagination\"><span class=\"current\">1</span></div>\n</div>\n"
      u8"</body>\n</html>\n";
  // The history first, so a poll that sees the new list entry can open its conversation.
  const std::string historyPath = "/notice/ChatDetailV2-page-1-dialogueUserId-" + uid;
  fake_.setPage("usercentre", historyPath, history);
  fake_.setPage("usercentre", historyPath + ".html", history);
  fake_.setPage("usercentre", kChatListPath, list);
  // added_ grows only after the pages are set, so a reader of added() finds them in place.
  ++added_;
  return uid;
}
