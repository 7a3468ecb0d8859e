#include "marketplace/web_client.h"

#include <array>

#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "marketplace/user_profile.h"
#include "net/cookies.h"
#include "net/extract.h"
#include "net/http_request.h"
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

}  // namespace

std::string SessionCookies::merge(std::string_view newCookies) {
  return text_.update([&](std::string& text) { return mergeCookies(text, std::string(newCookies)); });
}

WebReply sendWebClientRequest(const WebRequest& request) {
  WinHttpRequestArgs args;
  args.url = request.url;
  args.method = request.method;
  args.bodyText = request.bodyText;
  args.noRedirect = request.noRedirect;
  args.cookies = gSessionCookies.get();
  args.cookieDomain = marketplaceHosts().baseDomain;
  WebReply reply;
  reply.body = sendWinHttpRequest(args);
  reply.headers = args.responseHeaders;
  reply.status = args.status;
  // Merge into what the session holds now, not into the snapshot sent: another thread may have
  // merged its own reply in the meantime.
  gSessionCookies.merge(args.newCookies);
  return reply;
}

std::string webGet(HostRole role, std::string_view pathAndQuery) {
  return sendWebClientRequest({marketplaceUrl(role, pathAndQuery), 0, {}, false}).body;
}

std::string webPost(HostRole role, std::string_view path, std::string_view bodyText) {
  return sendWebClientRequest({marketplaceUrl(role, path), 1, std::string(bodyText), false}).body;
}

std::string fetchCaptchaPicture() {
  HttpRequestArgs args;
  args.url = marketplaceUrl(HostRole::login, "/login/verify?seed=" + std::string(kLoginSeed));
  args.cookies = gSessionCookies.get();
  args.cookieDomain = marketplaceHosts().baseDomain;
  args.maxBodyBytes = kPictureCap;
  std::string picture = sendHttpRequest(args);
  gSessionCookies.merge(args.newCookies);
  return picture;
}

std::string buildPasswordLoginBody(std::string_view userName, std::string_view password,
                                   std::string_view captcha) {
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
  const std::string page = utf8TextToGbk(
      webPost(HostRole::login, "/login/dologin/", buildPasswordLoginBody(userName, password, captcha)));
  if (containsText(page, "登录成功!</a")) return 1;
  if (containsText(page, "验证码校验失败")) return 0;
  return -1;
}

std::string buildAuthCodeRequestBody(std::string_view clientId, std::string_view redirectUri) {
  std::string body = "client_id=";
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
    location = line.substr(colon + 1);
  }
  // The code parameter of the address: "code=" at the start of the query or after an "&".
  std::size_t at = std::string::npos;
  for (std::size_t pos = location.find("code="); pos != std::string::npos;
       pos = location.find("code=", pos + 1)) {
    if (pos > 0 && (location[pos - 1] == '&' || location[pos - 1] == '?')) at = pos + 5;
  }
  if (at == std::string::npos) return {};
  const std::size_t end = location.find_first_of("&# \t\r\n", at);
  return location.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string WebClient::requestAuthCode() {
  WebRequest request;
  request.url = marketplaceUrl(HostRole::openApi, "/oauth2/authorize");
  request.method = 1;
  request.bodyText = buildAuthCodeRequestBody(gClientId.get(), gRedirectUri.get());
  request.noRedirect = true;
  return extractAuthCodeFromHeaders(sendWebClientRequest(request).headers);
}

bool WebClient::loginMobileSite(const std::string& phone, const std::string& password,
                                std::string& message) {
  const std::string page = utf8TextToGbk(webGet(HostRole::mobile, "/freeorder/myfreeorder"));
  const std::string token = extractBetween(page, "data-auth=\"", "\"");
  std::string body = "tel=";
  body += encodeFormValue(phone);
  body += "&password=";
  body += encodeFormValue(password);
  body += "&verificationCode=&seed=&preUrl=%2Ffreeorder%2Fmyfreeorder&mstoken=";
  body += encodeFormValue(token);
  const std::string reply = utf8TextToGbk(webPost(HostRole::mobile, "/user/login", body));
  if (!containsText(reply, "success\":true")) return false;
  webGet(HostRole::mobile, "/freeorder/myfreeorder");  // only its cookies matter
  message = extractBetween(reply, "msg\":\"", "\"");
  return true;
}

std::string extractAfterLast(std::string_view text, std::string_view marker, int searchEnd,
                             bool ignoreCase) {
  if (marker.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int end = searchEnd < 0 || searchEnd > length ? length : searchEnd;
  // Only the bytes before the search end are searched, so an occurrence that ends exactly at it
  // is not found.
  const int limit = end - 1;
  if (limit < static_cast<int>(marker.size())) return {};
  const int at = findLastText(text, marker, limit, ignoreCase);
  if (at < 1) return {};
  return std::string(text.substr(static_cast<std::size_t>(at - 1) + marker.size()));
}

std::string cleanHeaderValue(std::string_view text) {
  std::string value(text);
  if (value.starts_with("\r\n")) value.erase(0, 2);
  if (value.ends_with("\r\n")) value.erase(value.size() - 2);
  RegexMatcher matcher;
  matcher.execute("\\n\\s*\\r", value);
  return matcher.replace("");
}
