/*
 * Completes the caller's CR LF separated header lines with default Accept, Referer,
 * Accept-Language, optional User-Agent and Content-Type lines, each added only when containsText
 * finds its name absent, and tests text for control bytes.
 */
#include "net/request_headers.h"

#include "net/url_parts.h"
#include "util/text.h"

std::string buildRequestHeaderText(std::string_view extraHeaders, std::string_view url,
                                   bool addUserAgent) {
  std::string text(extraHeaders);
  if (text.empty()) {
    // Empty input starts with the Accept line itself, so the text never begins with CR LF; every
    // later default is appended with one in front.
    text = "Accept: */*";
  } else if (!containsText(text, "Accept:")) {
    text += "\r\nAccept: */*";
  }
  if (!containsText(text, "Referer:")) {
    text += "\r\nReferer: ";
    text += escapeUrlBytes(url);
  }
  if (!containsText(text, "Accept-Language:")) text += "\r\nAccept-Language: zh-cn";
  if (addUserAgent && !containsText(text, "User-Agent:")) {
    text += "\r\nUser-Agent: ";
    text += kDefaultUserAgent;
  }
  // Sent with every verb, GET included: the marketplace's pages were written against that.
  if (!containsText(text, "Content-Type:")) text += "\r\nContent-Type: application/x-www-form-urlencoded";
  return text;
}

bool hasControlBytes(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}
