#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// Writes all of `bytes` to `fd`, again after a short write or EINTR; false (errno set, or 0 when
// the disk took no byte) when a write fails.
bool writeAll(int fd, std::string_view bytes);

// The largest program file read: the program's own files stay far below it, so only a file that is
// not ours (or a broken one) is refused.
constexpr std::size_t kMaxProgramFileBytes = 16u * 1024u * 1024u;

// Why a read found nothing or a write failed.
enum class FileProblem {
  none,
  missing,      // nothing at the path
  notRegular,   // a folder, FIFO, device or socket (also behind a symlink)
  tooLarge,     // over the read cap
  readFailed,   // opening or reading failed: `error` (EACCES: no permission to read it)
  writeFailed,  // making, writing, flushing or renaming the new file failed: `error` (ENOSPC: disk full)
};
struct FileFault {
  FileProblem problem = FileProblem::none;
  int error = 0;  // the errno of readFailed and writeFailed
};
// The fault as the seller is told it (GBK), e.g. "磁盘空间不足".
std::string fileFaultText(const FileFault& fault);

// What a read found at a path. Only regular files are read: a folder, a FIFO, a device or a socket
// (also behind a symlink) is unreadable, and so is a file over the cap or one the process may not
// read. Opening never blocks (a FIFO without a writer returns at once).
enum class FileState { missing, read, unreadable };
struct FileContent {
  FileState state = FileState::missing;
  std::string bytes;  // empty unless read
  FileFault fault;    // why nothing was read: missing, or why it is unreadable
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

// A file put in place whole: written beside its path under a temporary name of the program's own
// (".<name>.deskwick-tmp-" and six letters or digits: hidden, and a name no one else gives), locked
// (flock) while it is written and renamed over the path by commit(), so a reader sees the old or the
// new content, never a part, and an old file stays as it was until the new one is complete. Without
// `mode` an existing file keeps its mode and a new one gets 0666 less the umask; with it the file
// gets exactly `mode`, and so does the temporary file from its start. The folder must exist. Only a
// regular file (or nothing) is replaced: with a folder, FIFO or device at the path (also behind a
// symlink) nothing is made. A symlink to a file is replaced by the new file: nothing is written to
// its target. What was not committed is removed with the object.
class ReplacementFile {
 public:
  // `fsPath` in the file system's own spelling (not GBK): a name may hold characters GBK has not.
  explicit ReplacementFile(const std::filesystem::path& fsPath, std::optional<mode_t> mode = std::nullopt);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The temporary file is made and open for writing.
  bool ready() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Its path, for a writer that opens the file by name (the same file: it is not replaced meanwhile).
  const std::string& temporaryPath() const { return temp_; }
  // Flushes the temporary file to the disk and renames it over the path. False when it was never
  // made or either step failed; fault() says why.
  bool commit();
  const FileFault& fault() const { return fault_; }

 private:
  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
  FileFault fault_;
};

// Writes the whole file at once through a ReplacementFile. On failure `fault`, when given, says why.
bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt,
                    FileFault* fault = nullptr);

// writeWholeFile, unless a file is at the path that readFileContent can't read: that one is left as
// it was and the write fails (`fault` says why it could not be read). For files saved whole from
// what was read before: a read that failed gave nothing, and saving that would lose the file.
bool writeWholeFileOverReadable(std::string_view path, std::string_view bytes, FileFault* fault = nullptr);

// Appends `line` and CR LF under the file's lock, creating the file (0666 less the umask) when
// missing. Fails, without blocking, when something other than a regular file is at the path, a
// symlink included: it never writes through one.
bool appendLine(std::string_view path, std::string_view line);

// How long a temporary file of a ReplacementFile must have stood unchanged before it counts as left
// behind. The writer holds its lock from the moment after it made the file until the rename, so a
// copy of the program saving right now is recognised by the lock; the age covers that first moment.
inline constexpr std::chrono::seconds kStaleTemporaryAge{10};

// Remove what a ReplacementFile leaves when its process is killed mid-save: regular files named as
// its temporary files, unchanged for kStaleTemporaryAge and not locked. Symlinks, folders and any
// other name (a seller's "客户.xlsx.tmp-before" too) are left alone. Return how many were removed.
// Of the file at `path` only: for a folder shared with other programs.
int removeStaleTemporaryFilesOf(std::string_view path);
// Of every file in `folder` and the folders below it (not through symlinks): for the program's own folders.
int removeStaleTemporaryFilesIn(std::string_view folder);

// An exclusive lock (flock) on a lock file of the program's own, held while the object lives. The
// file is made with mode 0600 where missing; a symlink, a folder, a FIFO or a file of another user at
// the path is never locked. It waits at most `wait` for another holder, less once workers are asked
// to stop; held() then says whether the lock was got, and whoever needs it does without what it guards.
class FileLock {
 public:
  FileLock(std::string_view path, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  // The lock file could be opened: when the lock is not held, another holder kept it.
  bool opened() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The process-wide lock of one file path: holders can read, change and write the file without
// losing another thread's change. Re-entrant, so a holder may call appendLine on the same path.
std::unique_lock<std::recursive_mutex> lockPath(std::string_view path);
