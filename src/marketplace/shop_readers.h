#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/read_status.h"

// Readers of other people's public data (shop search on the mobile site, the credit-check site) and of
// the seller's user-centre home page.

struct ShopSearchResult {
  std::string brandname;
  std::string userId;
  std::string level;
  std::string face;
  std::string faceUrl;
  std::string ability;
  std::string latest90DayNum;
  std::string latest90DayAmount;
  std::string provinceName;
  std::string cityName;
  std::string nickname;
  std::string goodCommentRatio;
  std::string serviceArea;
  std::string userType;
};

struct CreditRatingRow {
  std::string value1;
  std::string value2;
  std::string value3;
  std::string value4;
};

struct CreditGuarantees {
  std::string guarantee1;
  std::string guarantee2;
  std::string guarantee3;
  std::string guarantee4;
  std::string guarantee5;
  std::string deposit;
};

struct CreditRiskFigures {
  std::string refundCount;
  std::string refundRate;
  std::string disputeRate;
  std::string penaltyCount;
};

struct CreditPenalty {
  std::string firstCell;
  std::string description;
  std::string greyText;
};

struct CreditReport {
  std::string avatarUrl;
  std::string shopLink;
  std::string realNameStatus;
  std::string registeredAt;
  std::string region;
  std::string abilityLevel;
  std::string credit;
  std::string praiseRate;
  std::string quality;
  std::string reserved1;
  std::string speed;
  std::string reserved2;
  std::string attitude;
  std::string reserved3;
  CreditRatingRow goodRatings;
  CreditRatingRow neutralRatings;
  CreditRatingRow badRatings;
  CreditGuarantees guarantees;
  CreditRiskFigures riskFirstColumn;
  CreditRiskFigures riskSecondColumn;
  std::vector<CreditPenalty> penalties;
};

struct UserHomeSummary {
  std::string name;
  std::string homeId;
  std::string nickname;
  std::string pictureUrl;
  std::string avatarUrl;
  std::string titleDigits;
};

// The shop-search form for a keyword (GBK); the keyword goes in as percent-encoded UTF-8.
std::string buildShopSearchBody(std::string_view keyword);
// The shops of a shop-search answer (GBK JSON text) in answer order; replaces `results`, returns their
// number (-1 for an answer that is not JSON, which is no answer to a search).
int parseShopSearch(std::string_view answer, std::vector<ShopSearchResult>& results);
// One page of 10 shops for the keyword into `results`; a search that did not come (an answer that
// is not JSON is refused) leaves them as they were. The search belongs to the web session.
ReadStatus searchShops(std::string_view keyword, std::vector<ShopSearchResult>& results);

// The servicer id in a check-result answer (GBK); empty when there is none.
std::string parseServicerId(std::string_view answer);
// The credit-check site's id of a user name; empty when none is found.
std::string lookupServicerId(std::string_view userName);

// Fills the report from a credit-check page (GBK) of `id`. Rating rows, guarantees and penalties are
// replaced; a risk figure changes only when its row has exactly two cells.
void parseCreditReport(std::string_view page, std::string_view id, CreditReport& report);
// Fetches the credit-check page of `id` and fills the report from it.
void readCreditReport(std::string_view id, CreditReport& report);

// The summary of the user-centre home page (GBK).
UserHomeSummary parseUserHome(std::string_view page);
// Fetches the seller's user-centre home page and reads its summary.
void readUserHome(UserHomeSummary& summary);
