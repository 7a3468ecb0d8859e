#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Files and folders. Paths are GBK texts like every text of the program; they are turned into the
// file system's UTF-8 here and nowhere else.

// The folder and every missing parent exist afterwards (true), or could not be made (false).
bool ensureDirectory(std::string_view folder);

// The user's documents folder (XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
// $HOME/Documents), without a trailing "/".
std::string documentsFolder();
// The program's data folder: documentsFolder() + "/Deskwick".
std::string dataFolder();

bool fileExists(std::string_view path);

// The largest program file read: the program's own files stay far below it, so only a file that is
// not ours (or a broken one) is refused.
constexpr std::size_t kMaxProgramFileBytes = 16u * 1024u * 1024u;

// What a read found at a path. Only regular files are read: a folder, a FIFO, a device or a socket
// (also behind a symlink) is unreadable, and so is a file over the cap or one the process may not
// read. Opening never blocks (a FIFO without a writer returns at once).
enum class FileState { missing, read, unreadable };
struct FileContent {
  FileState state = FileState::missing;
  std::string bytes;  // empty unless read
};
FileContent readFileContent(std::string_view path, std::size_t cap = kMaxProgramFileBytes);

// What tells, without reading it, whether the file at a path changed: which file it is, its size
// and its modification and change times to the nanosecond (through symlinks). Equal stamps mean the
// file was neither replaced nor written between them, but for an in-place write of the same size
// within one tick of the file system's clock.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(std::string_view path);

// The whole file as bytes; empty when it is missing or unreadable (`found` is true only when a
// regular file was read).
std::string readWholeFile(std::string_view path, bool* found = nullptr);

// Writes the whole file at once: a temporary file in the same folder renamed over the old one, so a
// reader sees the old or the new content, never a part. Without `mode` an existing file keeps its
// mode and a new one gets 0644. The folder must exist. Only a regular file (or nothing) is replaced:
// with a folder, FIFO or device at the path the write fails and leaves it as it is.
bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

// Appends `line` and CR LF under the file's lock, creating the file when missing. Fails, without
// blocking, when something other than a regular file is at the path.
bool appendLine(std::string_view path, std::string_view line);

// An exclusive lock (flock) on a lock file of the program's own, held while the object lives. The
// file is made with mode 0600 where missing; a symlink, a folder, a FIFO or a file of another user at
// the path is never locked. It waits at most `wait` for another holder, less once workers are asked
// to stop, and then goes on without the lock, so a stuck copy of the program never stops this one.
class FileLock {
 public:
  FileLock(std::string_view path, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The process-wide lock of one file path: holders can read, change and write the file without
// losing another thread's change. Re-entrant, so a holder may call appendLine on the same path.
std::unique_lock<std::recursive_mutex> lockPath(std::string_view path);
