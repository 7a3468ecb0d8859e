#pragma once
#include <string>
#include <string_view>
#include <vector>

// Cookie texts: name=value items joined by "; ", without attributes and without a trailing
// separator. The empty text means no cookies.

// Merges `newCookies` into `cookies` in place and returns a copy of the result: blanks removed, new
// items first in their order, then each old item whose name is not taken yet, items ending in
// "=deleted" dropped, exact repeats dropped. An item holding a control byte (hasControlBytes) is
// dropped, old or new, as if it had never been set.
std::string mergeCookies(std::string& cookies, std::string_view newCookies);

// The trimmed part of one name=value item before its first "=", or the whole trimmed item.
std::string getCookieName(std::string_view item);

// Whether some item of `items` has the cookie name `name` (exact, case-sensitive).
bool hasCookieNamed(const std::vector<std::string>& items, std::string_view name);

// The text split at `separator`, each item kept at its first occurrence only, joined again.
std::string removeDuplicateItems(std::string_view text, std::string_view separator);

// 1-based index of the first element equal to `text`, or -1.
int findTextInArray(const std::vector<std::string>& items, std::string_view text);

// Every "Set-Cookie" header name, in any letter case, spelled "Set-Cookie".
std::string normaliseSetCookieNames(std::string_view headers);

// The cookies that the "Set-Cookie" lines of normalised reply headers set, in header order, as a
// cookie text; attributes (path, domain, expiry) dropped, and so is a cookie holding a control byte.
std::string collectSetCookies(std::string_view headers);

// Whether a reply that came from `replyHost` may set cookies for a request sent to `requestHost`:
// only the request's own host may, and the hosts of `cookieDomain` (the domain itself or a name
// ending in "." and the domain; letter case and a leading "." of the domain ignored). An empty
// domain admits the request's host alone. Hosts as splitUrl gives them. A redirect to any other
// host (an open redirect, say) must not plant its cookies in the session.
bool isCookieHost(std::string_view replyHost, std::string_view requestHost, std::string_view cookieDomain);
