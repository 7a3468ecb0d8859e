#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marketplace/read_status.h"

// The signed call of the marketplace's open API: a form POSTed to "/router" on the open-API host,
// carrying the common parameters, the method's own ones and an SHA-1 signature made with the
// application secret.

// Named text parameters in the order they go into the request body.
using OpenApiParams = std::vector<std::pair<std::string, std::string>>;

// The parameter set of one call: the common head (appKey, accessToken, method, v, format, locale,
// timestamp, sign) followed by the method's own parameters in the caller's order.
struct OpenApiRequest {
  OpenApiParams params;

  // The value of a parameter, or empty when it is not there.
  std::string value(std::string_view name) const;
};

// The credentials a call is made with (copied from the OAuth globals when the call begins).
struct OpenApiCredentials {
  std::string appKey;
  std::string accessToken;
  std::string appSecret;
};

// Builds the request of a call: common head with the given timestamp, the own parameters, and `sign`
// from signOpenApiCall with the given secret.
OpenApiRequest buildOpenApiRequest(std::string_view method, const OpenApiParams& ownParams,
                                   const OpenApiCredentials& credentials, std::string_view timestamp);

// Upper-case SHA-1 over secret + every name and value but `sign`, sorted by name (byte order),
// + secret. The raw values are signed, whatever the body encodes.
std::string signOpenApiCall(const OpenApiParams& params, std::string_view appSecret);
// The same with gAppSecret.
std::string signOpenApiCall(const OpenApiParams& params);

// The form body: "name=value" joined by "&" in the request's order, values form-encoded.
std::string openApiRequestBody(const OpenApiRequest& request);

// One call with the current credentials and time; the reply converted to GBK when it is ok. No
// answer or a server error is unreachable; an error answer (error_response) is sessionEnded when
// it refuses the access token (openApiRefusesToken), else refused, and so is an answer that is not
// JSON. A token once refused is not sent again: sessionEnded at once.
MarketplaceAnswer callOpenApi(std::string_view method, const OpenApiParams& ownParams);

// Whether an answer (GBK) is an error answer that refuses the access token: code 26 (no token) or
// 27 (a token that is invalid or expired), or a message that names the access token.
bool openApiRefusesToken(std::string_view answer);

// zbj.user.getUserBaseInfo with openid and type.
MarketplaceAnswer fetchUserBaseInfo(std::string_view type);
// zbj.shop.queryShopOther with openid.
MarketplaceAnswer fetchShopInfo();

// Form-encodes a value that comes from the user or from a reply: only the bytes that would break a
// form ("%", "&", "+", "=", "#" and control bytes) become "%XX"; every other byte, GBK included,
// goes as it is.
std::string encodeFormValue(std::string_view value);

// The open-API methods the program calls, with their own parameters in body order.
struct OpenApiMethod {
  std::string_view method;
  std::vector<std::string_view> ownParams;
};
const std::vector<OpenApiMethod>& openApiMethodIndex();

namespace openapi {
inline constexpr std::string_view kGetUserBaseInfo = "zbj.user.getUserBaseInfo";
inline constexpr std::string_view kQueryShopOther = "zbj.shop.queryShopOther";
inline constexpr std::string_view kGetServiceList = "zbj.service.getServiceList";
inline constexpr std::string_view kSetServiceOnLine = "zbj.service.setServiceOnLine";
inline constexpr std::string_view kSetServiceOffLine = "zbj.service.setServiceOffLine";
inline constexpr std::string_view kDeleteService = "zbj.service.deleteService";
inline constexpr std::string_view kGetCustomerInfos = "zbj.user.getCustomerInfos";
inline constexpr std::string_view kQueryParticipatedRewards = "zbj.trade.queryParticipatedRewards";
inline constexpr std::string_view kQueryParticipatedBiddings = "zbj.trade.queryParticipatedBiddings";
inline constexpr std::string_view kQueryParticipatedPieceWorks = "zbj.trade.queryParticipatedPieceWorks";
inline constexpr std::string_view kQuerySellerReceivedHires = "zbj.trade.querySellerReceivedHires";
inline constexpr std::string_view kQuerySoldServices = "zbj.trade.querySoldServices";
inline constexpr std::string_view kSearchByCategoryId = "zbj.trade.searchByCategoryId";
inline constexpr std::string_view kGetEnabledChildrenById = "zbj.category.getEnabledChildrenById";
inline constexpr std::string_view kGetBiddingTask = "zbj.trade.getBiddingTask";
}  // namespace openapi
