/*
 * Most web-site requests go through sendWebClientRequest. It refuses to send without a web session
 * or after the marketplace has ended one. Otherwise it sends a snapshot of gSessionCookies, merges
 * the reply's cookies back and classifies the reply with webReplyOutcome. webGet and webPost wrap
 * it and keep the body only for an ok outcome. The captcha fetch sends its own request with the
 * same cookies. The password login then sets up the session, and requestAuthCode uses that session
 * to take an OAuth code from a redirect's Location header. The remaining functions are text
 * helpers for forms, headers and cut-outs.
 */
#include "marketplace/web_client.h"

#include <array>

#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "marketplace/user_profile.h"
#include "net/cookies.h"
#include "net/extract.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "net/winhttp_request.h"
#include "script/regex_matcher.h"
#include "util/encoding.h"
#include "util/text.h"

SessionCookies gSessionCookies;
Shared<bool> gNoWebSession;
WebClient gWebClient;

namespace {

// The open-API methods the program asks the seller to allow, in the order the site lists them.
constexpr std::array<std::string_view, 39> kAuthScopes = {
    "zbj.tradeEvaluation.queryEvaluationsFromBuyer",
    "zbj.service.getRecommendServiceList",
    "zbj.tradeEvaluation.queryEvaluationsToBuyer",
    "zbj.user.getGoldStatus",
    "zbj.trade.getRewardTask",
    "zbj.trade.getBiddingTask",
    "zbj.trade.searchByCategoryId",
    "zbj.tradeOrder.queryOrderInfoByOrderId",
    "zbj.service.getServiceDetail",
    "zbj.tradeOrder.queryOrderInfo",
    "zbj.service.getRelationServiceList",
    "zbj.category.getCategoryDetail",
    "zbj.category.getEnabledChildrenById",
    "zbj.category.getCategoryAll",
    "zbj.categoryPub.getCategoryPubAll",
    "zbj.tradeEvaluation.sellerAddEvaluation",
    "zbj.trade.refuseTrade",
    "zbj.trade.queryParticipatedPieceWorks",
    "zbj.trade.queryParticipatedRewards",
    "zbj.trade.queryParticipatedBiddings",
    "zbj.service.getUploadedCases",
    "zbj.service.getServiceList",
    "zbj.user.getServiceUserInfo",
    "zbj.user.getUserBaseInfo",
    "zbj.trade.querySoldServices",
    "zbj.trade.querySellerReceivedHires",
    "zbj.shop.queryShopOther",
    "zbj.appauthorize.getApplicationAuthorize",
    "zbj.tradeEvaluation.sellerEvaluateBuyer",
    "zbj.service.cancelRecommendService",
    "zbj.service.cancelRelationService",
    "zbj.trade.sellerCancelEditAmount",
    "zbj.service.deleteService",
    "zbj.service.setServiceOnLine",
    "zbj.service.addRelationService",
    "zbj.service.setServiceOffLine",
    "zbj.trade.sellerEditAmount",
    "zbj.user.getCustomerInfos",
    "zbj.user.getCustomerStarLevels",
};

// A data answer (JSON or JSONP) whose message is 请先登录: the user centre's word for a session it
// no longer knows. Only the message member counts: a chat page may well quote the words.
bool saysLogInFirst(std::string_view body) {
  return containsText(body, u8"\"msg\":\"请先登录\"") ||
         containsText(body, "\"msg\":\"\\u8bf7\\u5148\\u767b\\u5f55\"", true);
}

}  // namespace

ReadStatus webReplyOutcome(std::string_view requestUrl, int status, std::string_view finalUrl,
                           std::string_view body) {
  // No reply or a server error is settled first, before the final address or the body is looked
  // at.
  if (statusOfHttpCode(status) == ReadStatus::unreachable) return ReadStatus::unreachable;
  // Redirected from elsewhere to the login page: the session is gone.
  const std::string loginHost = marketplaceHosts().loginHost;
  const UrlParts final = splitUrl(finalUrl);
  // The request's own host must differ from the login host, so requests to the login site itself
  // never count as a lost session. Only the path "/login" or paths continuing with "?" or "/"
  // match; "/loginx" does not.
  if (splitUrl(requestUrl).host != loginHost && final.host == loginHost &&
      (final.path == "/login" || final.path.starts_with("/login?") || final.path.starts_with("/login/")))
    return ReadStatus::sessionEnded;
  if (saysLogInFirst(body)) return ReadStatus::sessionEnded;
  // With no sign of a lost session, the plain status decides.
  return statusOfHttpCode(status);
}

std::string SessionCookies::merge(std::string_view newCookies) {
  // The merge runs inside text_.update, so it applies to the current value under the lock.
  return text_.update([&](std::string& text) { return mergeCookies(text, std::string(newCookies)); });
}

WebReply sendWebClientRequest(const WebRequest& request) {
  // The no-session check comes first, so after a quick login every request reports noWebSession,
  // even when a session was also marked ended.
  WebReply reply;
  // Whatever window asks: a page of the web session is not asked for without one.
  if (gNoWebSession.get()) {
    reply.outcome = ReadStatus::noWebSession;
    return reply;
  }
  // Once marked ended, each request answers sessionEnded without being sent, until
  // clearWebSessionEnded is called.
  if (webSessionEnded()) {
    reply.outcome = ReadStatus::sessionEnded;
    return reply;
  }
  WinHttpRequestArgs args;
  args.url = request.url;
  args.method = request.method;
  args.bodyText = request.bodyText;
  args.noRedirect = request.noRedirect;
  args.cookies = gSessionCookies.get();
  // The cookie domain is the base domain, so the reply's cookies for the marketplace's hosts are
  // collected.
  args.cookieDomain = marketplaceHosts().baseDomain;
  reply.body = sendWinHttpRequest(args);
  reply.headers = args.responseHeaders;
  reply.status = args.status;
  reply.outcome = webReplyOutcome(request.url, args.status, args.finalUrl, reply.body);
  // Merge into what the session holds now, not into the snapshot sent: another thread may have
  // merged its own reply in the meantime.
  gSessionCookies.merge(args.newCookies);
  // The session is marked ended after the merge, so later requests stop at the ended check above.
  if (reply.outcome == ReadStatus::sessionEnded) markWebSessionEnded();
  return reply;
}

namespace {

MarketplaceAnswer answerOf(WebReply reply) {
  MarketplaceAnswer answer{reply.outcome, {}};
  // A reply that is not ok gives empty text, which readers that skip the status check rely on.
  if (answer.ok()) answer.text = std::move(reply.body);
  return answer;
}

}  // namespace

MarketplaceAnswer webGet(HostRole role, std::string_view pathAndQuery) {
  // Method 0 is GET, with no body and redirects followed; webPost differs only in method 1 and its
  // body.
  return answerOf(sendWebClientRequest({marketplaceUrl(role, pathAndQuery), 0, {}, false}));
}

MarketplaceAnswer webPost(HostRole role, std::string_view path, std::string_view bodyText) {
  return answerOf(sendWebClientRequest({marketplaceUrl(role, path), 1, std::string(bodyText), false}));
}

std::string fetchCaptchaPicture() {
  HttpRequestArgs args;
  // The captcha request carries the same fixed seed as the login form, which ties the picture to
  // the login.
  args.url = marketplaceUrl(HostRole::login, "/login/verify?seed=" + std::string(kLoginSeed));
  args.cookies = gSessionCookies.get();
  args.cookieDomain = marketplaceHosts().baseDomain;
  args.maxBodyBytes = kPictureCap;
  // This goes through sendHttpRequest, not sendWebClientRequest, so neither the no-session nor the
  // ended-session check applies.
  std::string picture = sendHttpRequest(args);
  gSessionCookies.merge(args.newCookies);
  return picture;
}

std::string buildPasswordLoginBody(std::string_view userName, std::string_view password,
                                   std::string_view captcha) {
  // The fields keep a fixed order. Only the user name, password and captcha are form-encoded; the
  // seed goes in as it is.
  std::string body = "vid=&username=";
  body += encodeFormValue(userName);
  body += "&kid=&vf_id=&key=&l=1&password=";
  body += encodeFormValue(password);
  body += "&catcha=";
  body += encodeFormValue(captcha);
  body += "&seed=";
  body += kLoginSeed;
  body += "&ivkey=&fromurl=";
  return body;
}

int WebClient::loginWithPassword(const std::string& userName, const std::string& password,
                                 const std::string& captcha) {
  // Without this, a session marked ended earlier would make sendWebClientRequest answer
  // sessionEnded without sending the login.
  clearWebSessionEnded();  // the login brings a new session
  const WebReply reply = sendWebClientRequest({marketplaceUrl(HostRole::login, "/login/dologin/"), 1,
                                               buildPasswordLoginBody(userName, password, captcha), false});
  if (reply.outcome == ReadStatus::unreachable) return -2;
  // The reply is converted to GBK before the markers are searched.
  const std::string page = utf8TextToGbk(reply.body);
  // Success is tested before the captcha failure, so a page showing both counts as logged in.
  if (containsText(page, "登录成功!</a")) return 1;
  if (containsText(page, "验证码校验失败")) return 0;
  return -1;
}

std::string buildAuthCodeRequestBody(std::string_view clientId, std::string_view redirectUri) {
  std::string body = "client_id=";
  // The client id goes in unencoded and is also sent as the state.
  body += clientId;
  body += "&state=";
  body += clientId;
  body += "&response_type=code&redirect_uri=";
  for (char c : redirectUri) {
    if (c == ':') {
      body += "%3A";
    } else if (c == '/') {
      body += "%2F";
    } else {
      body += c;
    }
  }
  body += "&display=pc&scope=";
  // Each scope is followed by "-1.0+", so the list ends with a "+", for example
  // "zbj.x-1.0+zbj.y-1.0+".
  for (std::string_view scope : kAuthScopes) {
    body += scope;
    body += "-1.0+";
  }
  return body;
}

std::string extractAuthCodeFromHeaders(std::string_view headers) {
  // The last Location header wins (a reply carries one; a header block may hold several replies).
  std::string location;
  for (const std::string& line : splitText(headers, "\n")) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (!equalsIgnoreCase(trimBlanks(line.substr(0, colon)), "Location")) continue;
    // The value keeps its leading blank, which the code search below does not mind.
    location = line.substr(colon + 1);
  }
  // The code parameter of the address: "code=" at the start of the query or after an "&".
  std::size_t at = std::string::npos;
  for (std::size_t pos = location.find("code="); pos != std::string::npos;
       pos = location.find("code=", pos + 1)) {
    // Only "code=" right after "?" or "&" counts, and the last such occurrence wins. For example,
    // "?scode=1&code=ab" gives "ab", while "?scode=1" gives nothing.
    if (pos > 0 && (location[pos - 1] == '&' || location[pos - 1] == '?')) at = pos + 5;
  }
  if (at == std::string::npos) return {};
  // The trailing CR of a CR LF line ends the code too. For example, "?code=XYZ&state=7\r" gives
  // "XYZ".
  const std::size_t end = location.find_first_of("&# \t\r\n", at);
  return location.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string WebClient::requestAuthCode(ReadStatus* outcome) {
  WebRequest request;
  request.url = marketplaceUrl(HostRole::openApi, "/oauth2/authorize");
  request.method = 1;
  request.bodyText = buildAuthCodeRequestBody(gClientId.get(), gRedirectUri.get());
  // The redirect is not followed, so its Location header, which holds the code, stays in the reply
  // headers.
  request.noRedirect = true;
  const WebReply reply = sendWebClientRequest(request);
  if (outcome) *outcome = reply.outcome;
  return extractAuthCodeFromHeaders(reply.headers);
}

bool WebClient::loginMobileSite(const std::string& phone, const std::string& password,
                                std::string& message) {
  const std::string page = utf8TextToGbk(webGet(HostRole::mobile, "/freeorder/myfreeorder").text);
  // The login form's token is read from the free-order page and sent back as mstoken.
  const std::string token = extractBetween(page, "data-auth=\"", "\"");
  std::string body = "tel=";
  body += encodeFormValue(phone);
  body += "&password=";
  body += encodeFormValue(password);
  body += "&verificationCode=&seed=&preUrl=%2Ffreeorder%2Fmyfreeorder&mstoken=";
  body += encodeFormValue(token);
  const std::string reply = utf8TextToGbk(webPost(HostRole::mobile, "/user/login", body).text);
  // Success is only the "success":true text in the reply; the status is not checked.
  if (!containsText(reply, "success\":true")) return false;
  webGet(HostRole::mobile, "/freeorder/myfreeorder");  // only its cookies matter
  // The message is the msg member's raw text, up to the next quote.
  message = extractBetween(reply, "msg\":\"", "\"");
  return true;
}

std::string extractAfterLast(std::string_view text, std::string_view marker, int searchEnd,
                             bool ignoreCase) {
  if (marker.empty()) return {};
  const int length = static_cast<int>(text.size());
  // A negative or too-large search end means the whole text.
  const int end = searchEnd < 0 || searchEnd > length ? length : searchEnd;
  // Only the bytes before the search end are searched, so an occurrence that ends exactly at it
  // is not found.
  const int limit = end - 1;
  // A marker longer than the searchable part cannot occur in it, so the search is skipped.
  if (limit < static_cast<int>(marker.size())) return {};
  const int at = findLastText(text, marker, limit, ignoreCase);
  // The search answers a 1-based position, and anything below 1 means not found. So at - 1 is the
  // 0-based start. For example, in "ab/cd/ef" the last "/" at position 6 gives "ef".
  if (at < 1) return {};
  return std::string(text.substr(static_cast<std::size_t>(at - 1) + marker.size()));
}

std::string cleanHeaderValue(std::string_view text) {
  std::string value(text);
  // Only one leading CR LF and one trailing CR LF are dropped.
  if (value.starts_with("\r\n")) value.erase(0, 2);
  if (value.ends_with("\r\n")) value.erase(value.size() - 2);
  RegexMatcher matcher;
  // A LF followed by blanks and then a CR marks a blank line. For example, "a\r\n\r\nb" loses its
  // middle "\n\r" and becomes "a\r\nb".
  matcher.execute("\\n\\s*\\r", value);
  return matcher.replace("");
}
