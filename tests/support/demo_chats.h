#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FakeMarketplace;

// The demo's customers: every period one more of them writes. Each new conversation goes on top of
// the chat list page, with the time it was written ("HH:MM", as today's messages show), and gets its
// own history page, so the assistant's next chat poll finds it new.
class DemoChatSchedule {
 public:
  explicit DemoChatSchedule(FakeMarketplace& fake);
  ~DemoChatSchedule();
  DemoChatSchedule(const DemoChatSchedule&) = delete;
  DemoChatSchedule& operator=(const DemoChatSchedule&) = delete;

  // Adds a conversation every `period` on a thread of its own until stop(); a period of zero or less
  // adds none.
  void start(std::chrono::milliseconds period);
  void stop();

  // Adds the next customer's conversation now; returns that customer's uid.
  std::string addChat();
  int added() const { return added_.load(); }

 private:
  FakeMarketplace& fake_;
  std::mutex mutex_;  // serialises addChat and guards entries_ and stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string entries_;  // the list entries added so far, newest first
  std::atomic<int> added_{0};
  std::thread thread_;
};
