#include "shell/chat_refresh.h"

#include <map>
#include <string>

#include "gui/image_list.h"
#include "marketplace/seen_messages.h"
#include "marketplace/user_profile.h"
#include "shell/chat_compare.h"

Shared<std::vector<ChatListEntry>> gChatSnapshot;

namespace {

// An entry holds the picture's cache key as well, so it is not trusted after the list was reset.
struct CachedPicture {
  int index = 0;
  qint64 key = 0;
};
Shared<std::map<std::string, CachedPicture>> gPictureIndexes;

}  // namespace

int remotePictureIndex(const std::string& url) {
  {
    const auto cached = gPictureIndexes.get();
    const auto it = cached.find(url);
    if (it != cached.end() && gImageList.image(it->second.index).cacheKey() == it->second.key)
      return it->second.index;
  }
  const std::string bytes = fetchPicture(url);
  // Another worker may have fetched the same address meanwhile: one picture per address.
  return gPictureIndexes.update([&](std::map<std::string, CachedPicture>& m) {
    const auto it = m.find(url);
    if (it != m.end() && gImageList.image(it->second.index).cacheKey() == it->second.key) return it->second.index;
    const int index = gImageList.add(bytes);
    if (index != 0) m[url] = {index, gImageList.image(index).cacheKey()};
    return index;
  });
}

ChatRefresh refreshChatListWork() {
  std::vector<ChatListEntry> entries;
  readChatList(entries);
  gChatSnapshot.set(entries);

  ChatRefresh out;
  out.rows.reserve(entries.size());
  for (const ChatListEntry& e : entries) {
    ChatRow row;
    row.avatarImage = remotePictureIndex(e.avatarUrl);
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

std::optional<ChatRefresh> pollChatListWork() {
  const std::vector<ChatListEntry> snapshot = gChatSnapshot.get();
  if (snapshot.empty()) return refreshChatListWork();
  std::vector<ChatListEntry> fresh;
  readChatList(fresh);
  if (chatListUnchanged(fresh, snapshot)) return std::nullopt;
  return refreshChatListWork();
}

unsigned ChatPollGate::tryBegin() {
  bool expected = false;
  if (!running_.compare_exchange_strong(expected, true)) return 0;
  return ++nextTicket_;
}

void ChatPollGate::end() { running_ = false; }

bool ChatPollGate::acceptResult(unsigned ticket) {
  if (ticket < lastApplied_) return false;
  lastApplied_ = ticket;
  return true;
}
