/*
 * Turns marketplace pages and answers into plain structs by cutting text between fixed markers or
 * by reading JSON paths. Each reader pairs a fetch over webGet or webPost (so it carries the
 * session cookies, and its text is empty when the outcome is not ok) with a parse function that
 * takes the text already converted to GBK. The parse functions can therefore be fed saved pages
 * without any network. The helpers first narrow the page to one block and then cut inside it, so a
 * marker repeated elsewhere on the page is not picked up.
 */
#include "marketplace/shop_readers.h"

#include "marketplace/hosts.h"
#include "marketplace/page_text.h"
#include "marketplace/web_client.h"
#include "net/extract.h"
#include "script/json_object.h"
#include "script/regex_matcher.h"
#include "util/encoding.h"
#include "util/text.h"

namespace {

// The inner text of a value cut in two steps: first the outer block, then the value inside it.
std::string cutTwice(std::string_view page, std::string_view outerLeft, std::string_view outerRight,
                     std::string_view innerLeft, std::string_view innerRight) {
  // The inner cut sees only the outer block, so innerLeft is matched inside that block and never
  // elsewhere on the page.
  return extractBetween(extractBetween(page, outerLeft, outerRight), innerLeft, innerRight);
}

std::string ratingValue(std::string_view page, std::string_view titleMarker) {
  // A rating's figure is the text of the first blue span after its title marker, up to the next
  // tag.
  return cutTwice(page, titleMarker, "/span>", "<span class=\"bgt-search-blue\">", "<");
}

// The colour marker is the caller's because green and grey badges carry different classes, as the
// guarantee calls below show.
std::string badgeText(std::string_view page, std::string_view badgeMarker, std::string_view colourMarker) {
  return cutTwice(page, badgeMarker, "/span>", colourMarker, "<");
}

CreditRatingRow ratingRow(std::string_view page, std::string_view rowMarker) {
  CreditRatingRow row;
  std::vector<std::string> cells;
  // A row counts only with exactly four cells. Any other count leaves all four values empty, so a
  // changed table gives an empty row rather than shifted figures.
  if (extractAllBetween(extractBetween(page, rowMarker, "</tr>"), "<td>", "</td>", cells) == 4) {
    row = {cells[0], cells[1], cells[2], cells[3]};
  }
  return row;
}

// A risk row fills one figure of each column, and only when it has exactly two cells.
void riskRow(std::string_view page, std::string_view rowMarker, std::string_view cellLeft,
             std::string& first, std::string& second) {
  std::vector<std::string> cells;
  // On any count other than two, both outputs keep what they held before this call.
  if (extractAllBetween(extractBetween(page, rowMarker, "</tr>"), cellLeft, "<", cells) == 2) {
    first = cells[0];
    second = cells[1];
  }
}

std::string shopSearchPath(int index, std::string_view member) {
  // For example, index 2 and member "nickname" give "data.list[2].nickname".
  return "data.list[" + std::to_string(index) + "]." + std::string(member);
}

}  // namespace

std::string buildShopSearchBody(std::string_view keyword) {
  std::string body =
      "areaidfilter=&catalogidtreefilter=&cityfilter=&cityidfilter=&disfilter=&guaranteefilter=&keyword=";
  // The keyword is the only variable field. The rest fixes the first page (page=0), ten results
  // per page and the SHOP type.
  body += urlEncode(keyword, true, true);
  body += "&lat=&lon=&maxprice=&minprice=&page=0&pagesize=10&provincefilter=&sort=1&type=SHOP&typefilter=&userfilter=";
  return body;
}

int parseShopSearch(std::string_view answer, std::vector<ShopSearchResult>& results) {
  // Cleared before parsing, so an answer that is not JSON returns -1 with an empty vector.
  results.clear();
  JsonObject json;
  if (!json.parse(answer)) return -1;
  const int n = json.getArrayLength("data.list");
  results.reserve(n);
  for (int i = 0; i < n; ++i) {
    const auto get = [&](std::string_view member) { return json.getValueByPath(shopSearchPath(i, member)); };
    ShopSearchResult r;
    r.brandname = get("brandname");
    r.userId = get("userId");
    r.level = get("ability");
    r.face = get("face");
    // faceUrl and ability repeat face and level, which come from the members "face" and "ability".
    r.faceUrl = r.face;
    r.ability = r.level;
    r.latest90DayNum = get("latest_90_day_num");
    r.latest90DayAmount = get("latest_90_day_amount");
    r.provinceName = get("provinceName");
    r.cityName = get("cityName");
    r.nickname = get("nickname");
    r.goodCommentRatio = get("goodCommentRation_all");
    r.serviceArea = get("serviceArea");
    r.userType = get("userType");
    results.push_back(std::move(r));
  }
  return n;
}

ReadStatus searchShops(std::string_view keyword, std::vector<ShopSearchResult>& results) {
  const MarketplaceAnswer reply = webPost(HostRole::mobile, "/shop/asyShopList", buildShopSearchBody(keyword));
  // A reply that is not ok returns its status unchanged and leaves results alone.
  if (!reply.ok()) return reply.status;
  std::vector<ShopSearchResult> read;
  // The parse fills a local vector, so a refused answer leaves the caller's results as they were.
  // The reply is converted to GBK first, as the parser expects.
  if (parseShopSearch(utf8ToGbk(reply.text), read) < 0) return ReadStatus::refused;
  results = std::move(read);
  return ReadStatus::ok;
}

// The id is the raw text after the member's colon up to the closing brace. For example,
// `"servicer_id":123}` gives "123".
std::string parseServicerId(std::string_view answer) { return extractBetween(answer, "servicer_id\":", "}"); }

std::string lookupServicerId(std::string_view userName) {
  // The status is not checked: a reply that is not ok carries empty text (answerOf), and that text
  // yields no id.
  const std::string reply =
      webGet(HostRole::credit, "/shop/CheckResult?servicer_name=" + urlEncode(userName, false, true)).text;
  return parseServicerId(utf8ToGbk(reply));
}

void parseCreditReport(std::string_view page, std::string_view id, CreditReport& report) {
  report.avatarUrl = extractBetween(page, "servicer-img\" src= \"", "\"");
  std::string idPath = "/";
  // The shop link is built from the encoded id rather than read from the page.
  idPath += encodeIdForUrl(id);
  report.shopLink = marketplaceUrl(HostRole::shop, idPath);
  report.abilityLevel = extractBetween(page, "title=\"能力等级：", "\"");
  report.credit = extractBetween(page, "诚信度：<span class=\"bgt-search-gray\">", "</span>");
  report.realNameStatus = extractBetween(page, "<li>实名认证：<span class=\"bgt-search-small-gray\">", "<");
  report.registeredAt = extractBetween(page, "<li>注册时间：<span class=\"bgt-search-small-gray\">", "<");
  report.region = extractBetween(page, "<li>所在地区：<span class=\"bgt-search-small-gray\">", "<");

  report.praiseRate = ratingValue(page, "title\">服务商好评率</span>");
  report.quality = ratingValue(page, "title\">完成质量</span>");
  report.speed = ratingValue(page, "title\">工作速度</span>");
  report.attitude = ratingValue(page, "title\">服务态度</span>");

  // The guarantees are built fresh and moved in, so all six fields are replaced even when a badge
  // is missing from the page.
  CreditGuarantees g;
  // The deposit text runs up to the next span opening, with its blanks trimmed.
  g.deposit = trimBlanks(extractBetween(page, "bgt-trade-deposit bgt-search-red\">", "<span"));
  g.guarantee1 = badgeText(page, "trade-green-iron trade-iron-1", "bgt-trade-sp bgt-search-blue\">");
  g.guarantee2 = badgeText(page, "trade-gray-iron trade-iron-2", "bgt-trade-sp bgt-search-gray\">");
  g.guarantee3 = badgeText(page, "trade-gray-iron trade-iron-3", "bgt-trade-sp bgt-search-gray\">");
  g.guarantee4 = badgeText(page, "trade-green-iron trade-iron-4", "bgt-trade-sp bgt-search-blue\">");
  g.guarantee5 = badgeText(page, "trade-gray-iron trade-iron-5", "bgt-trade-sp bgt-search-gray\">");
  report.guarantees = std::move(g);

  // The penalties are cleared here and refilled from the table below, so a page without that table
  // leaves none.
  report.penalties.clear();

  report.goodRatings = ratingRow(page, "<td><i></i>好评</td>");
  report.neutralRatings = ratingRow(page, "</i>中评</td>");
  report.badRatings = ratingRow(page, "</i>差评</td>");

  // a and b refer to the report's two columns; each riskRow call writes one figure into each.
  CreditRiskFigures& a = report.riskFirstColumn;
  CreditRiskFigures& b = report.riskSecondColumn;
  riskRow(page, "<td>退款笔数</td>", "<td>", a.refundCount, b.refundCount);
  riskRow(page, "<span>退款率</span></td", "<td>", a.refundRate, b.refundRate);
  riskRow(page, "<span>纠纷率</span></td", "<td>", a.disputeRate, b.disputeRate);
  // The penalty count cells are marked by a class instead of a plain <td>, so this row uses a
  // different cell marker.
  riskRow(page, "<td>受处罚数</td>", "bgt-search-small-gray\">", a.penaltyCount, b.penaltyCount);

  // The table is narrowed from its caption to its tbody end, so rows elsewhere with the same class
  // are not taken.
  const std::string table = extractBetween(page, ">服务商处罚记录</caption>", "</tbody>");
  std::vector<std::string> rows;
  extractAllBetween(table, "tb-swap-dec-last", "</tr>", rows);
  for (const std::string& row : rows) {
    CreditPenalty p;
    p.firstCell = extractBetween(row, "<td >", "</td>");
    p.description = extractBetween(row, "bgt-text-left\">", "</td>");
    // Closing span tags inside the grey text are removed.
    p.greyText = replaceText(extractBetween(row, "bgt-search-gray  bgt-service-margin\">", "<span"), "</span>", "");
    report.penalties.push_back(std::move(p));
  }
}

void readCreditReport(std::string_view id, CreditReport& report) {
  // No status check: a reply that is not ok gives empty text, which is still parsed into the
  // report.
  const std::string reply = webGet(HostRole::credit, "/shop/Searchresult?servicer_id=" + encodeIdForUrl(id)).text;
  parseCreditReport(utf8ToGbk(reply), id, report);
}

UserHomeSummary parseUserHome(std::string_view page) {
  const MarketplaceHosts hosts = marketplaceHosts();
  UserHomeSummary s;
  const std::string avatarPrefix = "http://" + hosts.avatarHost;
  // The cut starts after the prefix, so the prefix is put back to form the full address.
  s.avatarUrl = avatarPrefix + extractBetween(page, "<img src=\"" + avatarPrefix, "\"");
  // The name, home id, nickname, picture and title are all cut from this one block after the
  // user-name anchor.
  const std::string block = extractBetween(page, "user-name\"><a href=", "/></a></p>");
  s.name = extractBetween(block, "target=\"_blank\">", "<");
  // homeId is the first path segment after the home host.
  s.homeId = extractBetween(block, "http://" + hosts.homeHost + "/", "/");
  s.nickname = extractBetween(block, "alt=\"", "\"");
  s.pictureUrl = extractBetween(block, "<img src=\"", "\"");
  s.titleDigits = keepDigits(extractBetween(block, "title=\"", "\""));
  return s;
}

void readUserHome(UserHomeSummary& summary) {
  // The user-centre root page. Its text is empty when the outcome is not ok.
  summary = parseUserHome(utf8ToGbk(webGet(HostRole::userCentre, "/").text));
}
