#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/chat_readers.h"
#include "util/shared.h"

// The chat list as last shown in the main panel, in page order (copies without picture bytes).
// Replaced whole by each refresh and read by the poll's comparison.
extern Shared<std::vector<ChatListEntry>> gChatSnapshot;

// One row of the panel's chat list, ready for the GUI thread.
struct ChatRow {
  int avatarImage = 0;  // index in gImageList, 0 = no picture
  std::string nickname;
  std::string message;
  std::string time;
  bool badge = false;  // first time today this conversation state is shown
  std::string link;
  std::string avatarUrl;
  std::string uid;
};

struct ChatRefresh {
  std::vector<ChatRow> rows;
  bool anythingNew = false;  // at least one badge was set by this refresh
};

// The gImageList index of the picture at `url` (0 when it can't be fetched or decoded). The panel
// stays up for days and refills its lists again and again: each picture is fetched and added once,
// then its index is reused, so refills do not grow the image list. Any thread.
int remotePictureIndex(const std::string& url);

// Worker side of a chat refresh: reads the chat list, stores it as the snapshot, fetches the avatars
// into gImageList and marks each conversation state as seen for today.
ChatRefresh refreshChatListWork();

// Worker side of a poll: refreshes when the snapshot is empty or the marketplace's list changed;
// nothing when it is unchanged.
std::optional<ChatRefresh> pollChatListWork();

// Lets one chat read (poll or refresh) run at a time: a tick that comes while one runs is skipped.
// Each run gets a number; a result whose number is older than the last one applied is dropped.
class ChatPollGate {
 public:
  // The run's number, or 0 when another run is in progress.
  unsigned tryBegin();
  void end();
  bool busy() const { return running_.load(); }
  // True when the result of run `ticket` may still be applied (no newer result went in before it);
  // records it as the latest applied.
  bool acceptResult(unsigned ticket);

 private:
  std::atomic<bool> running_{false};
  std::atomic<unsigned> nextTicket_{0};
  unsigned lastApplied_ = 0;  // GUI thread only
};
