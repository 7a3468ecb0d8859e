#pragma once
#include <cstdint>
#include <functional>
#include <memory>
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

// A downloaded file, held by its descriptor: what is checked and what is installed is the file
// behind the descriptor, never whatever a name points at by then. Where the folder's file system
// allows it the file has no name until it is installed (O_TMPFILE); elsewhere it has a fresh
// mkstemp name. Whatever is left of it goes with the object.
class UpdateFile {
 public:
  UpdateFile(int fd, std::string folder, std::string name);
  ~UpdateFile();
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  int fd() const { return fd_; }
  const std::string& folder() const { return folder_; }
  // Its name in the folder; empty while it has none.
  const std::string& name() const { return name_; }
  // Lower-case hex SHA-256 of its content, read through the descriptor ("" when it can't be read).
  std::string sha256Hex() const;
  // Makes `name` in the folder open as `dirFd` a link to this very file (never to whatever a name
  // of it holds). False, errno set, when that fails.
  bool linkAt(int dirFd, const std::string& name) const;
  // Holds the file by a read-only descriptor from now on (once it is written): a program cannot
  // be started from a file that is open for writing. False when that can't be had.
  bool keepReadOnly();

 private:
  int fd_;
  std::string folder_;
  std::string name_;
};

struct UpdateTransferResult {
  bool ok = false;
  long status = 0;
  bool tooLarge = false;
  bool refusedScheme = false;    // the address is not https
  long long bytes = 0;
  std::string body;              // downloadUpdateText only
  std::shared_ptr<UpdateFile> file;  // downloadUpdateFile only: the file made, when ok
  int fileError = 0;             // downloadUpdateFile only: errno when the file could not be made or written
};

// True for an address that splitWebUrl reads as a valid https address.
bool isHttpsAddress(std::string_view url);

// GETs a small text (the update service's answer) into memory.
UpdateTransferResult downloadUpdateText(const UpdateTransferOptions& options);
// GETs a file into a new file of its own in `folder` (an existing file or a link planted there is
// never opened), written and flushed to disk; `file` holds it. Only an answer with a success
// status is written. Nothing is left in the folder when the transfer fails. When the folder takes
// no new file nothing is asked at all (`fileError` says why).
UpdateTransferResult downloadUpdateFile(const UpdateTransferOptions& options, const std::string& folder);
// Downloads take a mkstemp name from the start instead of none (false; the way of file systems
// without O_TMPFILE), or none again (true, the default). For tests of that way.
void useUnnamedUpdateFiles(bool on);

// Lower-case hex SHA-256 of bytes.
std::string sha256Hex(std::string_view bytes);
