#include "shell/chat_refresh.h"

#include "gui/image_list.h"
#include "marketplace/seen_messages.h"
#include "marketplace/user_profile.h"
#include "shell/chat_compare.h"

Shared<std::vector<ChatListEntry>> gChatSnapshot;

ChatRefresh refreshChatListWork() {
  std::vector<ChatListEntry> entries;
  readChatList(entries);
  gChatSnapshot.set(entries);

  ChatRefresh out;
  out.rows.reserve(entries.size());
  for (const ChatListEntry& e : entries) {
    ChatRow row;
    row.avatarImage = gImageList.add(fetchPicture(e.avatarUrl));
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
