/*
 * Builds, signs, sends and judges open-API calls. callOpenApi copies the credentials from the
 * OAuth globals, buildOpenApiRequest lays out the common head, the signature and the method's own
 * parameters, and openApiRequestBody turns them into the POSTed form. The JSON reply is then
 * sorted into ok, refused or sessionEnded. A token that has been refused once is marked through
 * markAccessTokenEnded, so later calls with it stop before any request is sent. openApiMethodIndex
 * lists the methods with their own parameter names in body order.
 */
#include "marketplace/open_api.h"

#include <algorithm>
#include <optional>

#include "marketplace/hosts.h"
#include "marketplace/oauth.h"
#include "net/http_request.h"
#include "script/json_object.h"
#include "util/datetime.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/text.h"

// A linear search that returns the first match, so an own parameter that repeats a head name
// yields the head's value.
std::string OpenApiRequest::value(std::string_view name) const {
  for (const auto& [n, v] : params) {
    if (n == name) return v;
  }
  return {};
}

OpenApiRequest buildOpenApiRequest(std::string_view method, const OpenApiParams& ownParams,
                                   const OpenApiCredentials& credentials, std::string_view timestamp) {
  OpenApiRequest request;
  request.params = {
      {"appKey", credentials.appKey},       {"accessToken", credentials.accessToken},
      {"method", std::string(method)},      {"v", "1.0"},
      {"format", "json"},                   {"locale", "zh_CN"},
      {"timestamp", std::string(timestamp)}};
  // The signature covers the head and the own parameters together. Sign is appended right after
  // the head, so the body order is head, sign, then own parameters.
  OpenApiParams signedParams = request.params;
  signedParams.insert(signedParams.end(), ownParams.begin(), ownParams.end());
  request.params.emplace_back("sign", signOpenApiCall(signedParams, credentials.appSecret));
  request.params.insert(request.params.end(), ownParams.begin(), ownParams.end());
  return request;
}

std::string signOpenApiCall(const OpenApiParams& params, std::string_view appSecret) {
  // Pointers are sorted so the parameters are neither copied nor reordered in the caller's list.
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(params.size());
  for (const auto& p : params) {
    if (p.first != "sign") sorted.push_back(&p);
  }
  // Byte order of the names; equal names keep their order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  // Example: with params {("v","1.0"),("appKey","k")} and secret "s", appKey sorts before v and
  // the hashed text is "sappKeykv1.0s".
  std::string text(appSecret);
  for (const auto* p : sorted) {
    text += p->first;
    text += p->second;
  }
  text += appSecret;
  return sha1Hex(text);
}

std::string signOpenApiCall(const OpenApiParams& params) {
  return signOpenApiCall(params, gAppSecret.get());
}

std::string encodeFormValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // With the value "a&b c" the result is "a%26b c": the space and GBK bytes pass unchanged and
    // only form-breaking bytes are escaped.
    if (c == '%' || c == '&' || c == '+' || c == '=' || c == '#' || c < 0x20 || c == 0x7F) {
      out += '%';
      appendHexByte(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string openApiRequestBody(const OpenApiRequest& request) {
  std::string body;
  for (const auto& [name, value] : request.params) {
    // The separator goes before every parameter except the first; names are written without
    // encoding.
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += encodeFormValue(value);
  }
  return body;
}

namespace {

struct OpenApiError {
  std::string code;
  std::string message;
};

// The code and message of an error answer; nothing for any other answer.
std::optional<OpenApiError> openApiError(const JsonObject& json) {
  // Only the presence of error_response marks an error, whatever else the reply holds.
  if (!json.hasProperty("error_response")) return std::nullopt;
  return OpenApiError{json.getValueByPath("error_response.code"), json.getValueByPath("error_response.msg")};
}

bool refusesToken(const OpenApiError& error) {
  // Either code decides on its own; otherwise the message is searched for both spellings of the
  // token name.
  return error.code == "26" || error.code == "27" || containsText(error.message, "accesstoken", true) ||
         containsText(error.message, "access_token", true);
}

}  // namespace

bool openApiRefusesToken(std::string_view answer) {
  JsonObject json;
  // Text that is not JSON is not counted as a token refusal here, although callOpenApi reports
  // such text as refused.
  if (!json.parse(answer)) return false;
  const std::optional<OpenApiError> error = openApiError(json);
  return error && refusesToken(*error);
}

MarketplaceAnswer callOpenApi(std::string_view method, const OpenApiParams& ownParams) {
  const OpenApiCredentials credentials{gClientId.get(), gAccessToken.get(), gAppSecret.get()};
  // A token that is already marked ended costs no request: the call fails as sessionEnded before
  // anything is sent.
  if (accessTokenEnded(credentials.accessToken)) return {ReadStatus::sessionEnded, {}};
  // The timestamp is taken per call, so each request carries and signs its own time.
  const OpenApiRequest request =
      buildOpenApiRequest(method, ownParams, credentials, makeOpenApiTimestamp());
  HttpRequestArgs args;
  args.url = marketplaceUrl(HostRole::openApi, "/router");
  args.method = 1;
  args.bodyText = openApiRequestBody(request);
  std::string reply = utf8ToGbk(sendHttpRequest(args));
  const ReadStatus status = statusOfHttpCode(args.status);
  // Transport and HTTP failures return before any parsing, with no answer text.
  if (status != ReadStatus::ok) return {status, {}};
  // An answer that is not JSON answers nothing asked.
  JsonObject json;
  if (!json.parse(reply)) return {ReadStatus::refused, {}};
  if (const std::optional<OpenApiError> error = openApiError(json)) {
    if (!refusesToken(*error)) return {ReadStatus::refused, {}};
    // The token is marked before returning, so the check at the top stops later calls with this
    // same token.
    markAccessTokenEnded(credentials.accessToken);
    return {ReadStatus::sessionEnded, {}};
  }
  // Only a reply that parses and has no error is handed back, still as GBK text.
  return {ReadStatus::ok, std::move(reply)};
}

MarketplaceAnswer fetchUserBaseInfo(std::string_view type) {
  // The openid is read at call time, so exchangeAuthCode or configureOAuthClient must already have
  // stored one.
  return callOpenApi(openapi::kGetUserBaseInfo, {{"openid", gOpenId.get()}, {"type", std::string(type)}});
}

MarketplaceAnswer fetchShopInfo() { return callOpenApi(openapi::kQueryShopOther, {{"openid", gOpenId.get()}}); }

const std::vector<OpenApiMethod>& openApiMethodIndex() {
  using namespace openapi;
  // The trade queries share one parameter list, which is held once and copied into each entry that
  // uses it.
  static const std::vector<std::string_view> kTradeParams = {
      "gttid", "openid", "pageSize", "currentPage", "signState", "bidState", "startTime", "endTime"};
  // Function-local statics are built once, on the first call, and their initialisation is
  // thread-safe under the language rules.
  static const std::vector<OpenApiMethod> kIndex = {
      {kGetUserBaseInfo, {"openid", "type"}},
      {kQueryShopOther, {"openid"}},
      {kGetServiceList, {"openid", "state", "pageNum", "pageSize"}},
      {kSetServiceOnLine, {"serviceId", "openid"}},
      {kSetServiceOffLine, {"serviceId", "openid"}},
      {kDeleteService, {"serviceId", "openid"}},
      {kGetCustomerInfos, {"openid", "taskType", "pageSize", "currentPage"}},
      {kQueryParticipatedRewards, kTradeParams},
      {kQueryParticipatedBiddings, kTradeParams},
      {kQueryParticipatedPieceWorks, kTradeParams},
      {kQuerySellerReceivedHires, kTradeParams},
      {kQuerySoldServices, kTradeParams},
      {kSearchByCategoryId, {"page", "size", "catalogidtreefilter"}},
      {kGetEnabledChildrenById, {"data"}},
      {kGetBiddingTask, {"data"}},
  };
  return kIndex;
}
