/*
 * Fetches marketplace pages and JSON answers, converts them from UTF-8 to GBK, and cuts records
 * out of them by text markers or JSON paths. Each reader pairs a fetch with a parse function that
 * works on text alone, so the parsing can be run without a request. A reader parses only when its
 * status is ok; otherwise the caller's output stays as it was. The duty switch takes the user id
 * from gUserProfile, so the profile has to be loaded before goOnDuty or goOffDuty can ask
 * anything.
 */
#include "marketplace/panel_readers.h"

#include "marketplace/hosts.h"
#include "marketplace/page_text.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "net/extract.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "script/json_object.h"
#include "util/encoding.h"
#include "util/text.h"

namespace {

// The JSON escape of 获取易极付余额成功, searched as the answer writes it.
constexpr std::string_view kWalletSuccess =
    "\\u83b7\\u53d6\\u6613\\u6781\\u4ed8\\u4f59\\u989d\\u6210\\u529f";

// A user id that is not digits is refused without sending a request, because the id is put into
// the request path as it stands.
MarketplaceAnswer dutySwitch(bool onDuty) {
  const std::string userId = gUserProfile.get().userId;
  if (!isDigitText(userId)) return {ReadStatus::refused, {}};
  MarketplaceAnswer reply = webGet(HostRole::userCentre, dutySwitchPath(onDuty, userId));
  if (!reply.ok()) return reply;
  // The reply is JSONP with its message in "\u" escapes; converting it keeps those as they are.
  const std::string answer = utf8ToGbk(reply.text);
  // Success is judged only by the literal text "status":1 in the answer. Any other status gives
  // refused, and the message is dropped.
  if (!containsText(answer, "\"status\":1")) return {ReadStatus::refused, {}};
  return {ReadStatus::ok, parseDutyReply(answer)};
}

// For example, visitorPath(2, "pageUrl") gives "data.visitorInfo.list[2].pageUrl".
std::string visitorPath(int index, std::string_view member) {
  return "data.visitorInfo.list[" + std::to_string(index) + "]." + std::string(member);
}

}  // namespace

std::string parseWalletBalance(std::string_view answer) {
  // The balance is the text between `amount":` and the next `}`; for example, `"amount":12.50}`
  // gives "12.50".
  if (!containsText(answer, kWalletSuccess)) return {};
  return extractBetween(answer, "amount\":", "}");
}

MarketplaceAnswer readWalletBalance() {
  MarketplaceAnswer reply = webGet(HostRole::userCentre, "/pay/getUserYJFBalance");
  // The status passes through unchanged and only the text is replaced. An ok answer without the
  // success message therefore has ok status and empty text, which checkSavedSession treats as
  // refused.
  reply.text = parseWalletBalance(utf8ToGbk(reply.text));
  return reply;
}

// For example, kind 2 gives "/fav/index-type-2?_t=…", and kinds 1, 0 or 7 all give "/fav?_t=…".
std::string favouritesPath(int kind) {
  std::string path = "/fav";
  if (kind == 2) path += "/index-type-2";
  if (kind == 3) path += "/index-type-3";
  return path + "?_t=1473689186544";
}

std::string parseFavourites(std::string_view page, std::vector<FavouriteEntry>& entries) {
  // Cleared first, so the parse replaces the entries rather than adding to them; a page without
  // the list leaves them empty.
  entries.clear();
  const std::string count = extractBetween(page, "关注了 <span class=\"orange\">", "<");
  const std::string list = extractBetween(page, "cont over-hidden", "<div class=\"pagination");
  // The text before the first marker becomes a part too; it has no nickname and is skipped below.
  for (const std::string& part : splitText(list, "user-information clearfix")) {
    FavouriteEntry e;
    e.nickname = extractBetween(part, "alt=\"", "\"");
    if (e.nickname.empty()) continue;
    e.uid = extractBetween(part, "uid=", "&type=");
    e.avatarUrl = extractBetween(part, "avatar\" src=\"", "\"");
    e.info = extractBetween(part, "gray9\">", "</sp");
    // An info text that contains " |" is dropped and left empty.
    if (containsText(e.info, " |")) e.info.clear();
    e.servicePictureUrl = extractBetween(part, "<img align=\"absmiddle\" src=\"", "\"");
    // Takes the anchor that follows the service label, then the text between its first ">" and the
    // next "<".
    e.serviceText = extractBetween(extractBetween(part, "服务<a href=\"", "/a>"), ">", "<");
    std::string idPath = "/";
    idPath += encodeIdForUrl(e.uid);
    const std::string shopAddress = marketplaceUrl(HostRole::shop, idPath);
    // The link is the shop address only when the part contains that exact address; otherwise it is
    // the home host with the same id path.
    e.link = containsText(part, shopAddress) ? shopAddress : marketplaceUrl(HostRole::home, idPath);
    entries.push_back(std::move(e));
  }
  return count;
}

ReadStatus readFavourites(int kind, std::vector<FavouriteEntry>& entries) {
  const MarketplaceAnswer reply = webGet(HostRole::userCentre, favouritesPath(kind));
  // The followed count that parseFavourites returns is not used here.
  if (reply.ok()) parseFavourites(utf8TextToGbk(reply.text), entries);
  return reply.status;
}

std::vector<TaskListItem> parseTaskList(std::string_view page) {
  std::vector<TaskListItem> items;
  const std::string section = extractBetween(page, "list-search-box ui-form-minisearch", "<ul>");
  // Rows are split at each row boundary; parts without a title are skipped below.
  for (const std::string& part : splitText(section, "</td></tr><tr><td")) {
    TaskListItem item;
    item.title = extractBetween(part, "{obj:'main'}\">", "<");
    if (item.title.empty()) continue;
    item.link = extractBetween(part, "\" href=\"", "\"");
    item.description = extractBetween(part, "list-task-ctn\">", "</p>");
    // Strips the currency and space entities; for example, "&yen;500&nbsp;" becomes "500".
    item.reward = replaceMany(extractBetween(part, "list-task-reward\">", "<"), -1, 1, false,
                              {{"&yen;", ""}, {"&nbsp;", ""}});
    item.remaining = extractBetween(part, "highlight\">", "<");
    items.push_back(std::move(item));
  }
  return items;
}

ReadStatus readTaskList(std::string_view url, std::vector<TaskListItem>& items) {
  // An address that is not http or https clears the items and reports ok without sending a
  // request.
  if (!isHttpUrl(url)) {
    items.clear();
    return ReadStatus::ok;
  }
  HttpRequestArgs args;
  args.url = std::string(url);
  const std::string page = sendHttpRequest(args);
  // The status comes from the HTTP code the request stored in args; for example, 404 gives refused
  // and 0 gives unreachable.
  const ReadStatus status = statusOfHttpCode(args.status);
  if (status == ReadStatus::ok) items = parseTaskList(utf8TextToGbk(page));
  return status;
}

LiveVisitors parseLiveVisitors(std::string_view answer, bool skipAnonymous) {
  LiveVisitors result;
  JsonObject json;
  // An answer that does not parse gives count 0 and no rows.
  if (!json.parse(answer)) return result;
  // The count is taken before any skipping, so it includes the anonymous visitors left out of the
  // rows.
  result.count = json.getArrayLength("data.visitorInfo.list");
  for (int i = 0; i < result.count; ++i) {
    VisitorRow row;
    row.visitInfo = json.getValueByPath(visitorPath(i, "visitInfo"));
    row.visitTime = json.getValueByPath(visitorPath(i, "visitTime"));
    row.position = json.getValueByPath(visitorPath(i, "position"));
    row.pageUrl = json.getValueByPath(visitorPath(i, "pageUrl"));
    row.pageName = json.getValueByPath(visitorPath(i, "pageName"));
    if (skipAnonymous && row.visitInfo == kAnonymousVisitor) continue;
    result.rows.push_back(std::move(row));
  }
  return result;
}

ReadStatus readLiveVisitors(bool skipAnonymous, LiveVisitors& visitors) {
  const MarketplaceAnswer reply =
      webGet(HostRole::userCentre, "/zbjdata/index-page-1.html?tpl=getRealLiveVisitorInfo&_t=1479636262842");
  if (reply.ok()) visitors = parseLiveVisitors(utf8ToGbk(reply.text), skipAnonymous);
  return reply.status;
}

std::string dutySwitchPath(bool onDuty, std::string_view userId) {
  // On duty uses t-1 and off duty uses t-2; the user id goes into the path unchanged.
  if (onDuty) {
    return "/duty/ModeDutyState-t-1-uid-" + std::string(userId) +
           "?jsonpcallback=jQuery17108966106204375113_1480793333227&_=1480794125122";
  }
  return "/duty/ModeDutyState-t-2-uid-" + std::string(userId) +
         "?jsonpcallback=jQuery17108966106204375113_1480793333228&_=1480794126094";
}

std::string parseDutyReply(std::string_view answer) { return keepNonAscii(unescapeUnicode(answer)); }

MarketplaceAnswer goOnDuty() { return dutySwitch(true); }

MarketplaceAnswer goOffDuty() { return dutySwitch(false); }
