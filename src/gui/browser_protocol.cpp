/*
 * Implements the line protocol's words. A table maps each message to its text, the side that sends
 * it, the argument it takes and the version it first appeared in. Formatting and parsing both
 * check arguments against that table, so any line one side formats is one the other side's parser
 * accepts. BrowserLineReader buffers raw bytes and hands out whole lines. Once an unfinished line
 * reaches the bound, it switches for good to an overflowed state.
 */
#include "gui/browser_protocol.h"

#include <charconv>

namespace gui {
namespace {

// How a word takes its argument. optionalNumber belongs to the ready line's version, which must be
// decimal digits when present.
enum class Argument { none, optional, required, optionalNumber };

struct Word {
  BrowserMessage message;
  std::string_view text;
  BrowserSide from;
  Argument argument;
  int since = 1;  // the first protocol version with the word
};

constexpr Word kWords[] = {
    {BrowserMessage::load, "load", BrowserSide::program, Argument::required},
    {BrowserMessage::close, "close", BrowserSide::program, Argument::none},
    {BrowserMessage::stay, "stay", BrowserSide::program, Argument::none},
    {BrowserMessage::ping, "ping", BrowserSide::program, Argument::none, 2},
    {BrowserMessage::ready, "ready", BrowserSide::helper, Argument::optionalNumber},
    {BrowserMessage::address, "address", BrowserSide::helper, Argument::optional},
    {BrowserMessage::closeRequest, "close-request", BrowserSide::helper, Argument::optional},
    {BrowserMessage::escape, "escape", BrowserSide::helper, Argument::none},
    {BrowserMessage::fail, "fail", BrowserSide::helper, Argument::required},
    {BrowserMessage::pong, "pong", BrowserSide::helper, Argument::none},
};

// Linear scan of the ten-entry table. Returns nullptr for invalid, which the table leaves out.
const Word* wordOf(BrowserMessage message) {
  for (const Word& w : kWords)
    if (w.message == message) return &w;
  return nullptr;
}

// A version number: 1 to 6 decimal digits.
bool isNumber(std::string_view text) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool argumentFits(const Word& w, std::string_view argument) {
  // An empty argument means none was given, which fits unless the word requires one. For example,
  // a bare "ready" fits, while "fail" with nothing after it does not.
  if (argument.empty()) return w.argument != Argument::required;
  if (w.argument == Argument::optionalNumber) return isNumber(argument);
  return w.argument != Argument::none && isWireArgument(argument);
}

}  // namespace

bool helperKnows(BrowserMessage message, int version) {
  const Word* w = wordOf(message);
  // Only the program's words count here; a helper word is never "known". For example, ping with
  // version 1 gives false, because ping has since = 2.
  return w && w->from == BrowserSide::program && version >= w->since;
}

int readyVersion(const BrowserLine& line) {
  // Starts at 1, so a bare ready counts as the first version. isNumber allows at most six digits,
  // so from_chars cannot overflow an int here.
  int version = 1;
  if (line.message == BrowserMessage::ready && !line.argument.empty())
    std::from_chars(line.argument.data(), line.argument.data() + line.argument.size(), version);
  return version;
}

bool isWireArgument(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E) return false;
  }
  return true;
}

std::string formatBrowserLine(BrowserMessage message, std::string_view argument) {
  const Word* w = wordOf(message);
  if (!w || !argumentFits(*w, argument)) return {};
  std::string line(w->text);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  line += '\n';
  // The bound includes the newline. With kMaxBrowserLine at 16384, a 16384-byte line is kept and a
  // 16385-byte one is refused.
  if (line.size() > kMaxBrowserLine) return {};
  return line;
}

BrowserLine parseBrowserLine(BrowserSide from, std::string_view line) {
  // Lines arrive here without their newline, so the longest accepted is kMaxBrowserLine - 1 bytes.
  // This is the same bound formatBrowserLine keeps once the newline is counted.
  if (line.size() >= kMaxBrowserLine) return {};
  const std::size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  const std::string_view argument = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  // Only the first blank splits the line. A second blank stays in the argument, where
  // isWireArgument rejects it.
  if (blank != std::string_view::npos && argument.empty()) return {};  // a trailing blank
  for (const Word& w : kWords) {
    // A word of the wrong side is skipped like an unknown one. For example, parsing "ready" as
    // coming from the program gives invalid.
    if (w.from != from || w.text != word) continue;
    if (!argumentFits(w, argument)) return {};
    return {w.message, std::string(argument)};
  }
  return {};
}

void BrowserLineReader::append(std::string_view bytes) {
  if (overflowed_) return;
  buffer_.append(bytes);
  // Whole lines are taken by next(); only the unfinished tail is bounded here.
  const std::size_t lastEnd = buffer_.rfind('\n');
  // Counts the bytes after the last newline. For example, a buffer of "load x\nab" has a tail of
  // 2.
  const std::size_t tail = lastEnd == std::string::npos ? buffer_.size() : buffer_.size() - lastEnd - 1;
  if (tail >= kMaxBrowserLine) {
    overflowed_ = true;
    buffer_.clear();
  }
}

bool BrowserLineReader::next(std::string& line) {
  if (overflowed_) return false;
  const std::size_t end = buffer_.find('\n');
  if (end == std::string::npos) return false;
  // A complete line can still be too long when it arrived in one chunk together with its newline,
  // which append's tail check does not measure.
  if (end >= kMaxBrowserLine) {
    overflowed_ = true;
    buffer_.clear();
    return false;
  }
  line.assign(buffer_, 0, end);
  // Removes the line and its newline, leaving any following bytes for the next call.
  buffer_.erase(0, end + 1);
  return true;
}

}  // namespace gui
