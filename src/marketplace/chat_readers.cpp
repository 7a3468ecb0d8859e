/*
 * Reads the seller's chat pages from the marketplace user centre and cuts their HTML into entries
 * using plain text markers. The read functions fetch a page with webGet, convert its UTF-8 text to
 * GBK and hand it to the parse functions. Each parse function takes the section between two
 * markers, splits it into blocks and pulls every field from between fixed strings.
 */
#include "marketplace/chat_readers.h"

#include <algorithm>

#include "marketplace/page_text.h"
#include "marketplace/web_client.h"
#include "net/extract.h"
#include "util/encoding.h"
#include "util/text.h"

namespace {

// Message texts come indented in the page: blanks at both ends go, and so does every tab.
std::string cleanMessageText(std::string_view raw) {
  std::string text = trimBlanks(raw);
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  return text;
}

}  // namespace

std::vector<ChatListEntry> parseChatList(std::string_view page) {
  std::vector<ChatListEntry> entries;
  const std::string section = extractBetween(page, "user-information clearfix", "<div class=\"pagination\">");
  // Each entry ends with "</dd>". The piece after the last one, like any block without an alt
  // text, has no nickname and is skipped.
  for (const std::string& block : splitText(section, "</dd>")) {
    ChatListEntry entry;
    entry.nickname = extractBetween(block, "alt=\"", "\"");
    if (entry.nickname.empty()) continue;
    entry.link = extractBetween(block, "href=\"", "\"");
    entry.avatarUrl = extractBetween(block, "src=\"", "\"");
    entry.message = cleanMessageText(extractBetween(block, "gray6 msg-detail\">", "</p>"));
    entry.time = extractBetween(block, "likto time\">", "</span>");
    // The uid sits in the link's query, between "uid=" and "&type=".
    entry.uid = extractBetween(block, "uid=", "&type=");
    entries.push_back(std::move(entry));
  }
  return entries;
}

int parseChatMessages(std::string_view page, std::vector<ChatMessage>& messages) {
  messages.clear();
  const std::string section = extractBetween(page, "的聊天记录", "pagination");
  std::vector<std::string> blocks = splitText(section, "</dl>");
  // Reversing puts the page's last block first.
  reverseTextArray(blocks);
  for (const std::string& block : blocks) {
    ChatMessage message;
    message.senderUid = extractBetween(block, "uid=", "&");
    message.text = cleanMessageText(extractBetween(block, "gray6 msg-detail\">", "</p>"));
    message.time = extractBetween(block, "<span>", "</span>");
    message.senderNickname = extractBetween(block, "alt=\"", "\"");
    // A block without a time is dropped here but still counted in the returned block count.
    if (!message.time.empty()) messages.push_back(std::move(message));
  }
  return static_cast<int>(blocks.size());
}

ReadStatus readChatList(std::vector<ChatListEntry>& entries) {
  const MarketplaceAnswer reply = webGet(HostRole::userCentre, "/notice/ChatV2-page-1.html?_t=1470159162318");
  // On a failed read, entries keep their old content, and only the returned status tells the
  // caller.
  if (reply.ok()) entries = parseChatList(utf8ToGbk(reply.text));
  return reply.status;
}

int readChatMessages(const std::string& peerUid, std::vector<ChatMessage>& messages, ReadStatus* status) {
  messages.clear();
  if (status) *status = ReadStatus::ok;
  // Only an all-digit uid goes into the URL path. Anything else returns 0 with status ok and sends
  // no request.
  if (!isDigitText(peerUid)) return 0;
  const MarketplaceAnswer reply =
      webGet(HostRole::userCentre, "/notice/ChatDetailV2-page-1-dialogueUserId-" + peerUid + "?_t=1478544977635");
  // The page text is parsed whatever the status, so the status pointer is how a caller tells a
  // failed read from an empty conversation.
  if (status) *status = reply.status;
  return parseChatMessages(utf8ToGbk(reply.text), messages);
}
