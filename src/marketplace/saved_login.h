#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "marketplace/read_status.h"
#include "util/shared.h"

// The last successful password login, kept so the next start can refill the login boxes and, while
// the saved session still works, skip the login window. File "deskwick_config" in the documents
// folder, section "登录". The user name and openid are stored scrambled in the file; the password,
// access token and cookie text go to the Secret Service when one answers (the file then marks them
// as held there and names the save they belong to) and are otherwise stored scrambled in the file,
// which is only readable by its owner. What the file says wins: a value it holds itself (an empty
// one too) is never replaced by an older one the service may still keep. A load reads the file
// and the service without waiting for a lock and never removes a secret. Saves of several copies of
// the program take turns on the lock file "Deskwick/deskwick_config.lock", and a save removes only
// secrets of saves that no file names any more: a save may wait for another copy, so the GUI
// thread leaves it to a worker.

// The login window's side of the saved login: what it fills its boxes from and saves from.
struct SavedLogin {
  std::string userName;         // 编辑框EX1
  std::string password;         // 编辑框EX2
  bool rememberPassword = true;  // 选择框_记住密码: without it no password is kept
};

// The openid and access token as the saved login holds them.
extern SharedText gSavedOpenId;
extern SharedText gSavedAccessToken;

// 0 loads the file into `login`, gSavedOpenId, gSavedAccessToken and gSessionCookies; 1 saves them
// (saveSavedLogin of savedLoginValuesNow); any other mode does nothing.
void syncSavedLogin(int mode, SavedLogin& login);

// What a save writes: the login window's values and the session's, taken when the save is asked
// for, so that a save that waits for another copy writes them as they were then.
struct SavedLoginValues {
  SavedLogin login;
  std::string openId;
  std::string accessToken;
  std::string sessionCookies;
};
// `login` with gSavedOpenId, gSavedAccessToken and gSessionCookies as they are now.
SavedLoginValues savedLoginValuesNow(const SavedLogin& login);

// Saves the values. It goes on only with the lock of the saves: it waits for another copy's save
// (at most 30 s, and not once the program is ending) and otherwise gives up, leaving the file and the
// keyring as they were. Returns what the seller is told when the login was not saved (GBK; also
// written to stderr), empty when it was saved.
std::string saveSavedLogin(const SavedLoginValues& values);

// Path of the saved-login file.
std::string savedLoginPath();

// The scrambler: every byte XORed with the scrambler byte, written as upper-case hex, followed by a
// 9-character tag cut from the MD5 of the key text.
std::string scrambleText(std::string_view text, std::string_view keyText);
// Empty when the tag does not match the key text.
std::string unscrambleText(std::string_view scrambled, std::string_view keyText);
// The scrambler's tag of a key text: characters 3 to 11 of its lower-case MD5, upper-cased.
std::string scramblerTag(std::string_view keyText);

// The scrambler's key text and XOR byte, from the settings "scrambler-key" and "scrambler-xor".
std::string scramblerKeyText();
std::uint8_t scramblerXorByte();

std::string hexToBytes(std::string_view text);
// Saturates: a text whose number lies outside long long gives LLONG_MAX or LLONG_MIN.
long long hexToNumber(std::string_view text);
std::string bytesToHex(std::string_view bytes);
std::string byteToHex(unsigned char byte);

// Whether the current tokens and session cookies still reach the seller's data: ok when the profile
// loads with a user id and the wallet balance answers; sessionEnded when the marketplace refused
// the token or the web session; unreachable when it could not be asked; refused for another
// error, or an answer without the user id or the balance. It stops at the first read that failed.
ReadStatus checkSavedSession();
