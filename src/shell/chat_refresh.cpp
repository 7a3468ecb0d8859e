/*
 * Runs the worker side of chat refreshes and polls, caches list pictures by address, and lets one
 * chat read run at a time. A refresh reads the list, replaces gChatSnapshot, numbers a picture
 * load and turns each avatar into a gImageList index. A poll compares a fresh read with the
 * snapshot and refreshes only on a change. After the GUI thread shows the rows, shown(load)
 * releases the pictures that neither that load nor a newer one took.
 */
#include "shell/chat_refresh.h"

#include <algorithm>
#include <string>

#include "gui/image_list.h"
#include "gui/picture_decode.h"
#include "marketplace/seen_messages.h"
#include "marketplace/user_profile.h"
#include "shell/chat_compare.h"

Shared<std::vector<ChatListEntry>> gChatSnapshot;

RemotePictures gChatListPictures;
RemotePictures gFollowListPictures;

unsigned RemotePictures::beginLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++lastLoad_;
}

int RemotePictures::index(const std::string& url, unsigned load) {
  // Takes a picture already held for a load, unless the image list was reset since.
  const auto take = [&]() -> int {
    const auto it = entries_.find(url);
    if (it == entries_.end()) return 0;
    // A different cache key means the index now holds another image after a reset, so the entry is
    // forgotten and the picture fetched again.
    if (gImageList.image(it->second.index).cacheKey() != it->second.key) {
      entries_.erase(it);
      return 0;
    }
    // Recording the newest load that used the picture spares it when older loads are released.
    it->second.load = std::max(it->second.load, load);
    return it->second.index;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int index = take()) return index;
  }
  // Fetching and decoding run without the lock, so other workers' lookups are not held up by the
  // network.
  const QImage image = gui::decodePicture(fetchPicture(url));
  std::lock_guard<std::mutex> lock(mutex_);
  // Another worker may have fetched the same address meanwhile: one picture per address.
  if (const int index = take()) return index;
  const int index = gImageList.addImage(image);
  // Index 0 means the image list did not take the picture; no entry is stored, so a later load
  // tries again.
  if (index != 0) entries_[url] = {index, image.cacheKey(), load};
  return index;
}

void RemotePictures::shown(unsigned load) {
  std::lock_guard<std::mutex> lock(mutex_);
  shownLoad_ = std::max(shownLoad_, load);
  releaseOlderThanShown();
}

void RemotePictures::dropped() {
  std::lock_guard<std::mutex> lock(mutex_);
  releaseOlderThanShown();
}

int RemotePictures::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(entries_.size());
}

void RemotePictures::releaseOlderThanShown() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A load equal to the shown one is kept: with shownLoad_ 5, pictures last taken by load 4 are
    // released, those of 5 and 6 stay.
    if (it->second.load < shownLoad_) {
      gImageList.release(it->second.index, it->second.key);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

ChatRefresh refreshChatListWork() {
  std::vector<ChatListEntry> entries;
  ChatRefresh out;
  out.status = readChatList(entries);
  if (out.status != ReadStatus::ok) {
    out.changed = false;
    return out;
  }
  // The snapshot changes only after a successful read, so a failed read leaves the previous list
  // for the poll to compare with.
  gChatSnapshot.set(entries);

  out.pictureLoad = gChatListPictures.beginLoad();
  out.rows.reserve(entries.size());
  for (const ChatListEntry& e : entries) {
    ChatRow row;
    row.avatarImage = gChatListPictures.index(e.avatarUrl, out.pictureLoad);
    row.nickname = e.nickname;
    row.message = e.message;
    row.time = e.time;
    row.badge = markMessageSeen(e.uid, e.time);
    if (row.badge) out.anythingNew = true;
    row.link = e.link;
    row.avatarUrl = e.avatarUrl;
    row.uid = e.uid;
    out.rows.push_back(std::move(row));
  }
  return out;
}

ChatRefresh pollChatListWork() {
  const std::vector<ChatListEntry> snapshot = gChatSnapshot.get();
  // An empty snapshot always leads to a full refresh, as the comparison has nothing to match
  // against.
  if (snapshot.empty()) return refreshChatListWork();
  std::vector<ChatListEntry> fresh;
  ChatRefresh same;
  same.changed = false;
  // A read that did not come is no change: the seller's chats stay.
  same.status = readChatList(fresh);
  if (same.status != ReadStatus::ok || chatListUnchanged(fresh, snapshot)) return same;
  return refreshChatListWork();
}

unsigned ChatPollGate::tryBegin() {
  bool expected = false;
  if (!running_.compare_exchange_strong(expected, true)) return 0;
  return ++nextTicket_;
}

void ChatPollGate::end() { running_ = false; }

bool ChatPollGate::acceptResult(unsigned ticket) {
  // A ticket equal to the last applied one is still accepted; only strictly older ones are
  // dropped.
  if (ticket < lastApplied_) return false;
  lastApplied_ = ticket;
  return true;
}
