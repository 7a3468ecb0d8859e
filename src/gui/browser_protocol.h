#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The line protocol between the program and its browser helper (deskwick-browser), which shows a
// web page in a window of its own. The program writes to the helper's standard input and reads
// its standard output. One message per line, ended by "\n": a word, then for some words one blank
// and an argument. Lines are at most kMaxBrowserLine bytes including the "\n"; an argument holds
// only printable ASCII without blanks (0x21..0x7E), so addresses travel fully percent-encoded and
// nothing else needs escaping. The reader of either side accepts only the words of the other side
// and only well-formed arguments; anything else breaks the link.
//
//   program -> helper
//     load <address>          show this address
//     close                   close the window and end (also the answer that agrees to a close)
//     stay                    the answer that refuses a close: the window stays
//     ping                    are you there? (answered with "pong")
//   helper -> program
//     ready [<version>]       the window shows; the helper's protocol version (a decimal number;
//                             none: 1, the first, which had no "ping")
//     address [<address>]     the page's address changed (no argument: one too long to carry)
//     close-request [<address>]   the user asked to close; the address at that moment. The
//                             window waits for "close" or "stay".
//     escape                  the user pressed Esc in the window
//     fail root               the helper cannot run as root (the engine's sandbox needs a user)
//     pong                    the answer to "ping"
//
// The helper ends when its input ends, so it never outlives the program. The program writes only
// the words that the helper's version knows.
namespace gui {

inline constexpr std::size_t kMaxBrowserLine = 16 * 1024;
// The protocol version of this program and of the helper built with it.
inline constexpr int kBrowserProtocolVersion = 2;

enum class BrowserMessage { invalid, load, close, stay, ping, ready, address, closeRequest, escape, fail, pong };

struct BrowserLine {
  BrowserMessage message = BrowserMessage::invalid;
  std::string argument;
};

// Which side wrote the line: each side reads only the other side's words.
enum class BrowserSide { program, helper };

// The line for a message, with its "\n"; empty when the argument cannot travel (a byte outside
// 0x21..0x7E, too long, or an argument where none belongs / none where one is required).
std::string formatBrowserLine(BrowserMessage message, std::string_view argument = {});

// Reads one line (without its "\n") written by `from`; `invalid` for anything unexpected.
BrowserLine parseBrowserLine(BrowserSide from, std::string_view line);

// True when a helper that speaks `version` knows the program's word.
bool helperKnows(BrowserMessage message, int version);

// The version a "ready" line's argument names (1 when it names none).
int readyVersion(const BrowserLine& line);

// True when every byte is printable ASCII other than the blank, and there is at least one.
bool isWireArgument(std::string_view text);

// Cuts a byte stream into lines, holding at most kMaxBrowserLine bytes of an unfinished line.
class BrowserLineReader {
 public:
  void append(std::string_view bytes);
  // The next whole line without its "\n"; false when none is complete yet.
  bool next(std::string& line);
  // True once a line grew past the bound: the stream is not the protocol.
  bool overflowed() const { return overflowed_; }

 private:
  std::string buffer_;
  bool overflowed_ = false;
};

}  // namespace gui
