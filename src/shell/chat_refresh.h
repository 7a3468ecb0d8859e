#pragma once
#include <QtGlobal>
#include <atomic>
#include <map>
#include <mutex>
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
  ReadStatus status = ReadStatus::ok;  // how the read went
  bool changed = true;  // false: the list stays as shown (unchanged, or the read did not come)
  std::vector<ChatRow> rows;
  bool anythingNew = false;  // at least one badge was set by this refresh
  unsigned pictureLoad = 0;  // the rows' load of gChatListPictures
};

// The pictures of one list of the panel, fetched by address. The panel stays up for days and
// refills its lists again and again: while loads keep showing an address, its picture is fetched
// and added to gImageList once and its index reused; once a shown load no longer has it, it is
// released. So the list holds the pictures of its rows, however many customers came and went.
class RemotePictures {
 public:
  // A number for a new load of the list; a later load gets a higher one. Any thread.
  unsigned beginLoad();
  // The gImageList index of the picture at `url` for load `load` (0 when it can't be fetched or
  // decoded). Any thread.
  int index(const std::string& url, unsigned load);
  // The list shows the rows of load `load` now: the pictures neither it nor a later load took are
  // released. GUI thread, after the rows are in.
  void shown(unsigned load);
  // A load's rows were dropped: what it alone took is released unless it is newer than the shown one
  // (whose showing will sort it out).
  void dropped();
  // How many pictures it holds.
  int size() const;

 private:
  struct Entry {
    int index = 0;
    qint64 key = 0;     // the picture's cache key: an index that no longer holds it is stale
    unsigned load = 0;  // the newest load that took it
  };
  void releaseOlderThanShown();  // with mutex_ held

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  unsigned lastLoad_ = 0;
  unsigned shownLoad_ = 0;
};

// The chat list's and the follow list's pictures.
extern RemotePictures gChatListPictures;
extern RemotePictures gFollowListPictures;

// Worker side of a chat refresh: reads the chat list, stores it as the snapshot, fetches the avatars
// into gChatListPictures and marks each conversation state as seen for today. A read that did not
// come changes nothing: the snapshot and the list stay as they were.
ChatRefresh refreshChatListWork();

// Worker side of a poll: refreshes when the snapshot is empty or the marketplace's list changed;
// unchanged (`changed` false) when it is the same list, or when the read did not come.
ChatRefresh pollChatListWork();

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
