#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Transfers of the updater: the update service's answer and the new program file. Both go over
// libcurl with verified TLS (plus the "ca-file" setting's CA) and honour the "connect-to" setting;
// only https is spoken, for redirects too, and every transfer has a size cap.

struct UpdateTransferOptions {
  std::string url;
  long long maxBytes = 0;        // more bytes than this end the transfer as a failure
  long timeoutMs = 0;            // whole transfer; 0: 15 s and the cap's bytes at 32 KiB/s
  // Called as bytes arrive with the total length (0 while unknown) and the bytes so far; false stops.
  std::function<bool(long long total, long long now)> progress;
};

struct UpdateTransferResult {
  bool ok = false;
  long status = 0;
  bool tooLarge = false;
  bool refusedScheme = false;    // the address is not https
  long long bytes = 0;
  std::string body;              // downloadUpdateText only
  std::string path;              // downloadUpdateFile only: the file made, when ok
};

// True for an https address with a host (scheme case ignored).
bool isHttpsAddress(std::string_view url);

// GETs a small text (the update service's answer) into memory.
UpdateTransferResult downloadUpdateText(const UpdateTransferOptions& options);
// GETs a file into a new file of its own in `folder`, made by mkstemp (a fresh name: an existing
// file or a link planted there is never opened), written, flushed to disk and closed; `path` names
// it. Only an answer with a success status is written. Nothing is left in the folder when the
// transfer fails.
UpdateTransferResult downloadUpdateFile(const UpdateTransferOptions& options, const std::string& folder);

// Lower-case hex SHA-256 of bytes, and of a file's content ("" when it can't be read).
std::string sha256Hex(std::string_view bytes);
std::string sha256FileHex(const std::string& path);
