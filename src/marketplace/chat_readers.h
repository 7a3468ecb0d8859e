#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/read_status.h"

// The seller's conversations: the chat list page (one entry per partner with the last message) and
// the conversation page with one partner.

struct ChatListEntry {
  std::string nickname;
  std::string avatarUrl;
  std::string link;
  std::string message;
  std::string time;
  std::string uid;
  std::string avatarBytes;  // empty from the reader; the chat refresh keeps the downloaded picture here
};

struct ChatMessage {
  std::string senderUid;
  std::string time;
  std::string text;
  std::string senderNickname;
};

// The conversations of a chat list page (GBK), in page order; entries without a nickname are left out.
std::vector<ChatListEntry> parseChatList(std::string_view page);

// The messages of a conversation page (GBK), last block of the page first; blocks without a time are
// left out. Returns the number of blocks cut from the page, those without a time included.
int parseChatMessages(std::string_view page, std::vector<ChatMessage>& messages);

// Fetches the chat list page with the session and replaces `entries` with its conversations; a read
// that did not come leaves them as they were.
ReadStatus readChatList(std::vector<ChatListEntry>& entries);

// Fetches the conversation with `peerUid` and replaces `messages`; returns the block count. A uid that
// is not all digits is not sent: no messages, 0. `status`, when given, says whether the page came.
int readChatMessages(const std::string& peerUid, std::vector<ChatMessage>& messages, ReadStatus* status = nullptr);
