/*
 * Merges cookie texts for requests: mergeCookies folds new name=value items into the session's
 * text with new names winning, and collectSetCookies pulls such items out of Set-Cookie lines once
 * normaliseSetCookieNames has fixed their spelling. isCookieHost decides whether a reply's host
 * may set them at all. Items are split on ";", keyed by getCookieName and rejoined with
 * kCookieSeparator.
 */
#include "net/cookies.h"

#include <unordered_set>

#include "net/extract.h"
#include "net/request_headers.h"
#include "util/text.h"

namespace {

constexpr std::string_view kCookieSeparator = "; ";

// Strips every space and every occurrence of the two-byte sequence, inside values too, so " a = 1"
// and "a=1" compare equal.
std::string removeBlanks(std::string_view text) {
  return replaceText(replaceText(text, " ", ""), "\xA1\xA1", "");
}

}  // namespace

std::string getCookieName(std::string_view item) {
  const size_t eq = item.find('=');
  // Example: " sid =x=y" gives "sid"; an item without "=" is its own name.
  return trimBlanks(eq == std::string_view::npos ? item : item.substr(0, eq));
}

bool hasCookieNamed(const std::vector<std::string>& items, std::string_view name) {
  for (const auto& item : items)
    if (getCookieName(item) == name) return true;
  return false;
}

int findTextInArray(const std::vector<std::string>& items, std::string_view text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i) + 1;
  return -1;
}

std::string removeDuplicateItems(std::string_view text, std::string_view separator) {
  if (text.empty()) return {};
  std::unordered_set<std::string> seen;
  std::string out;
  for (auto& item : splitText(text, separator)) {
    if (!seen.insert(item).second) continue;
    out += item;
    out += separator;
  }
  // Drops the separator after the last kept item: "a; b; a" with "; " gives "a; b".
  out.resize(out.size() - separator.size());
  return out;
}

std::string mergeCookies(std::string& cookies, std::string_view newCookies) {
  cookies = removeBlanks(cookies);
  const std::string fresh = removeBlanks(newCookies);

  // New items first, then the old ones whose name no item before them has. Empty items (from
  // doubled separators or an empty Set-Cookie line) carry no cookie and are left out; so are items
  // with a control byte, which would be sent back to every host inside the Cookie header.
  std::vector<std::string> merged;
  std::unordered_set<std::string> names;
  for (auto& item : splitText(fresh, ";")) {
    if (item.empty() || hasControlBytes(item)) continue;
    // A later new item with the same name is kept as well; only exact repeats are removed at the
    // end.
    names.insert(getCookieName(item));
    merged.push_back(std::move(item));
  }
  for (auto& item : splitText(cookies, ";")) {
    if (item.empty() || hasControlBytes(item)) continue;
    // Example: old "a=1;b=2" and new "b=3;c=4" give "b=3; c=4; a=1".
    if (!names.insert(getCookieName(item)).second) continue;
    merged.push_back(std::move(item));
  }

  std::string text;
  for (const auto& item : merged) {
    // Dropped only after its name was claimed above, so a new "x=deleted" also keeps out an old x.
    if (item.ends_with("=deleted")) continue;
    text += item;
    text += kCookieSeparator;
  }
  if (!text.empty()) text.resize(text.size() - kCookieSeparator.size());
  cookies = removeDuplicateItems(text, kCookieSeparator);
  return cookies;
}

std::string normaliseSetCookieNames(std::string_view headers) {
  return replaceText(headers, "Set-Cookie", "Set-Cookie", 1, -1, true);
}

std::string collectSetCookies(std::string_view headers) {
  std::string out;
  for (const auto& line : splitText(headers, "\r\n")) {
    // Only real Set-Cookie lines: a header that merely mentions the name sets nothing.
    if (getHeaderName(line) != "Set-Cookie") continue;
    // With attributes the value ends at the first ";": "Set-Cookie: a=1; Path=/" gives "a=1". The
    // marker match is case-sensitive, so the headers must be normalised first.
    std::string cookie = line.find(';') != std::string::npos
                             ? trimBlanks(extractBetween(line, "Set-Cookie:", ";"))
                             : trimBlanks(replaceText(line, "Set-Cookie:", ""));
    if (cookie.empty() || hasControlBytes(cookie)) continue;
    out += cookie;
    out += kCookieSeparator;
  }
  if (!out.empty()) out.resize(out.size() - kCookieSeparator.size());
  return out;
}

bool isCookieHost(std::string_view replyHost, std::string_view requestHost, std::string_view cookieDomain) {
  if (replyHost.empty()) return false;
  if (replyHost == requestHost) return true;
  std::string domain = toLowerAscii(trimBlanks(cookieDomain));
  if (domain.starts_with('.')) domain.erase(0, 1);
  if (domain.empty()) return false;
  return replyHost == domain ||
         (replyHost.size() > domain.size() && replyHost.ends_with(domain) &&
          replyHost[replyHost.size() - domain.size() - 1] == '.');
}
