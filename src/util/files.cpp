#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "util/encoding.h"
#include "util/random.h"
#include "util/threads.h"

namespace fs = std::filesystem;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

fs::path toFsPath(std::string_view gbkPath) { return fs::path(gbkToUtf8(gbkPath)); }

FileContent unreadable(FileProblem problem, int error = 0) {
  FileContent out;
  out.state = FileState::unreadable;
  out.fault = {problem, error};
  return out;
}

FileContent readRegularFile(const fs::path& path, std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      FileContent out;
      out.fault.problem = FileProblem::missing;
      return out;
    }
    // A socket can't be opened at all.
    return error == ENXIO ? unreadable(FileProblem::notRegular) : unreadable(FileProblem::readFailed, error);
  }
  FileContent out;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    out = unreadable(FileProblem::readFailed, errno);
  } else if (!S_ISREG(st.st_mode)) {
    out = unreadable(FileProblem::notRegular);
  } else if (static_cast<std::uintmax_t>(st.st_size) > cap) {
    out = unreadable(FileProblem::tooLarge);
  } else {
    // The size is only a first guess: a file that grows while it is read still stops at the cap.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    int error = 0;
    while (true) {
      if (got == bytes.size()) {
        if (got > cap) break;
        bytes.resize(std::min(cap + 1, bytes.size() * 2 + 4096));
      }
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (error != 0) {
      out = unreadable(FileProblem::readFailed, error);
    } else if (got > cap) {
      out = unreadable(FileProblem::tooLarge);
    } else {
      bytes.resize(got);
      out.bytes = std::move(bytes);
      out.state = FileState::read;
    }
  }
  ::close(fd);
  return out;
}

// A temporary file is named "." + the file's name + kTemporaryMark + six letters or digits: hidden,
// and marked as the program's, so that the start-up sweep never takes a file someone named.
constexpr std::string_view kTemporaryMark = ".deskwick-tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::string_view kSuffixLetters = kLettersAndDigits;
// The longest name a folder entry may have: the stem of a long name is cut to keep within it.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxTemporaryStem = kMaxNameBytes - 1 - kTemporaryMark.size() - kTemporarySuffixLength;
// How deep below the program's data folder its own folders go.
constexpr int kStaleSearchDepth = 4;

std::string_view temporaryStem(std::string_view name) { return name.substr(0, kMaxTemporaryStem); }

std::string randomSuffix() {
  std::string suffix = randomLettersAndDigits(kTemporarySuffixLength);
  // Without the random source O_EXCL still keeps two writers apart; a clash only costs a retry.
  static std::atomic<unsigned> counter{0};
  if (suffix.empty()) suffix = std::string(kTemporarySuffixLength, kSuffixLetters[counter++ % kSuffixLetters.size()]);
  return suffix;
}

std::string temporaryName(std::string_view name) {
  std::string temp = ".";
  temp += temporaryStem(name);
  temp += kTemporaryMark;
  temp += randomSuffix();
  return temp;
}

// A name a ReplacementFile gives its temporary files, of the file named `name` when one is given,
// else of any name.
bool isTemporaryName(std::string_view name, std::string_view of) {
  const std::size_t tail = kTemporaryMark.size() + kTemporarySuffixLength;
  if (name.size() <= 1 + tail || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - kTemporarySuffixLength);
  if (suffix.find_first_not_of(kSuffixLetters) != std::string_view::npos) return false;
  if (name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
  return of.empty() || name.substr(1, name.size() - 1 - tail) == temporaryStem(of);
}

// Removes the temporary file `name` of the folder when it is a regular file (the name is not
// followed), old enough and not locked by its writer.
bool removeWhenStale(int dirfd, const char* name) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool removed = false;
  struct stat st;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec <= now.tv_sec - kStaleTemporaryAge.count() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Still the same file under that name: not one renamed away and made anew meanwhile.
    struct stat named;
    if (::fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino)
      removed = ::unlinkat(dirfd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

// removeWhenStale for every temporary name of the file named `of` (of any when empty) in the
// folder, and in the folders below it down to `depth` levels.
int removeStaleIn(int dirfd, const std::string& of, int depth) {
  const int listed = ::dup(dirfd);
  if (listed < 0) return 0;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) && depth > 0) {
      const int sub = ::openat(dirfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      removed += removeStaleIn(sub, of, depth - 1);
      ::close(sub);
    } else if (S_ISREG(st.st_mode) && isTemporaryName(name, of) && removeWhenStale(dirfd, entry->d_name)) {
      ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

FileStamp stampOf(const fs::path& path) {
  struct stat st;
  FileStamp stamp;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedNs = ns(st.st_mtim);
  stamp.changedNs = ns(st.st_ctim);
  return stamp;
}

std::string envOr(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

// XDG_DOCUMENTS_DIR from the text of user-dirs.dirs, "$HOME" expanded; empty when not set there.
std::string documentsDirOf(const std::string& text, const std::string& home) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view l = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (l.substr(0, key.size()) != key) continue;
    std::string_view value = l.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string dir;
    if (value.substr(0, 5) == "$HOME") dir = home + std::string(value.substr(5));
    else if (!value.empty() && value.front() == '/') dir = value;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A documents folder set to the home folder itself means "none".
    if (dir == home) return {};
    return dir;
  }
  return {};
}

// documentsDirOf of the user's user-dirs.dirs, read again only when the file changed: every
// path of the program's files asks for it.
std::string xdgDocumentsDir(const std::string& home) {
  struct Cache {
    std::mutex mutex;
    std::string home, path, dir;
    FileStamp stamp;
  };
  static Cache* cache = new Cache;  // never freed: workers may still ask while the program ends
  const std::string path = envOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs";
  const FileStamp stamp = stampOf(path);
  std::lock_guard<std::mutex> lock(cache->mutex);
  if (cache->home != home || cache->path != path || !(cache->stamp == stamp)) {
    cache->dir = stamp.exists ? documentsDirOf(readRegularFile(path, 64 * 1024).bytes, home) : std::string();
    cache->home = home;
    cache->path = path;
    cache->stamp = stamp;
  }
  return cache->dir;
}

}  // namespace

std::string fileFaultText(const FileFault& fault) {
  switch (fault.problem) {
    case FileProblem::none: return {};
    case FileProblem::missing: return "文件不存在";
    case FileProblem::notRegular: return "它不是普通文件";
    case FileProblem::tooLarge: return "文件超过 " + std::to_string(kMaxProgramFileBytes / (1024 * 1024)) + " MB";
    case FileProblem::readFailed:
    case FileProblem::writeFailed: break;
  }
  switch (fault.error) {
    case EACCES:
    case EPERM: return fault.problem == FileProblem::readFailed ? "没有读取它的权限" : "没有写入的权限";
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EROFS: return "文件系统是只读的";
    case EFBIG: return "超出了允许的文件大小";
    case EIO: return "磁盘读写出错";
    case ENOENT:
    case ENOTDIR: return "所在的文件夹不存在";
    case ELOOP: return "它是一个符号链接";
    case 0: return fault.problem == FileProblem::readFailed ? "无法读取" : "无法写入";
  }
  const char* name = ::strerrorname_np(fault.error);
  return std::string("系统错误 ") + (name ? name : std::to_string(fault.error).c_str());
}

bool ensureDirectory(std::string_view folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path p = toFsPath(folder);
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

std::string documentsFolder() {
  std::string home = envOr("HOME", "/tmp");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string dir = xdgDocumentsDir(home);
  if (dir.empty()) dir = home + "/Documents";
  return utf8ToGbk(dir);
}

std::string dataFolder() { return documentsFolder() + "/Deskwick"; }

bool fileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(toFsPath(path), ec);
}

FileStamp fileStamp(std::string_view path) { return stampOf(toFsPath(path)); }

FileContent readFileContent(std::string_view path, std::size_t cap) { return readRegularFile(toFsPath(path), cap); }

std::string readWholeFile(std::string_view path, bool* found) {
  FileContent content = readFileContent(path);
  if (found) *found = content.state == FileState::read;
  return std::move(content.bytes);
}

ReplacementFile::ReplacementFile(const fs::path& fsPath, std::optional<mode_t> mode) : target_(fsPath) {
  // The mode to give the file: as asked, else the old file's; nothing means a new file's, which
  // the umask decides as the file is made.
  std::optional<mode_t> finalMode = mode;
  struct stat st;
  if (::lstat(target_.c_str(), &st) == 0) {
    const bool link = S_ISLNK(st.st_mode);
    // The rename would replace a FIFO or a device and fail on a folder only after the write; a
    // symlink to one of them is refused alike. A symlink to a file is replaced as a missing file.
    if (link && ::stat(target_.c_str(), &st) != 0) st.st_mode = S_IFREG;
    if (!S_ISREG(st.st_mode)) {
      fault_ = {FileProblem::notRegular, 0};
      return;
    }
    if (!link && !finalMode) finalMode = st.st_mode & 07777;
  }
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  const std::string name = target_.filename().string();
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = (folder / temporaryName(name)).string();
    // A file that gets a mode of its own starts private and gets it once it is ours.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 finalMode ? 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    fault_ = {FileProblem::writeFailed, errno};
    temp_.clear();
    return;
  }
  // Held until after the rename: a later start of a copy of the program leaves a locked
  // temporary file alone (removeStaleTemporaryFilesIn).
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (finalMode && ::fchmod(fd_, *finalMode) != 0) {
    fault_ = {FileProblem::writeFailed, errno};
    ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

ReplacementFile::~ReplacementFile() {
  if (fd_ < 0) return;
  if (!committed_) ::unlink(temp_.c_str());
  // The data is on disk already (fsync) when committed: closing only lets the lock go.
  ::close(fd_);
}

bool ReplacementFile::commit() {
  if (fd_ < 0 || committed_) return committed_;
  if (::fsync(fd_) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    fault_ = {FileProblem::writeFailed, errno};
    return false;
  }
  committed_ = true;
  return true;
}

bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode, FileFault* fault) {
  ReplacementFile file(toFsPath(path), mode);
  bool ok = file.ready();
  if (ok) {
    errno = 0;  // writeAll fails without one when the disk takes no byte
    if (!writeAll(file.fd(), bytes)) {
      if (fault) *fault = {FileProblem::writeFailed, errno != 0 ? errno : EIO};
      return false;
    }
    ok = file.commit();
  }
  if (!ok && fault) *fault = file.fault();
  return ok;
}

bool writeWholeFileOverReadable(std::string_view path, std::string_view bytes, FileFault* fault) {
  const FileContent old = readFileContent(path);
  if (old.state == FileState::unreadable) {
    if (fault) *fault = old.fault;
    return false;
  }
  return writeWholeFile(path, bytes, std::nullopt, fault);
}

bool appendLine(std::string_view path, std::string_view line) {
  auto lock = lockPath(path);
  // Without O_NONBLOCK, opening a FIFO for writing waits for a reader.
  const int fd = ::open(toFsPath(path).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes(line);
  bytes += "\r\n";
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes);
  return (::close(fd) == 0) && ok;
}

int removeStaleTemporaryFilesOf(std::string_view path) {
  const fs::path p = toFsPath(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  const int removed = removeStaleIn(dirfd, p.filename().string(), 0);
  ::close(dirfd);
  return removed;
}

int removeStaleTemporaryFilesIn(std::string_view folder) {
  const int dirfd = ::open(toFsPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  const int removed = removeStaleIn(dirfd, {}, kStaleSearchDepth);
  ::close(dirfd);
  return removed;
}

FileLock::FileLock(std::string_view path, std::chrono::milliseconds wait) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  fd_ = ::open(toFsPath(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd_ < 0) return;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 07777) != 0600 && ::fchmod(fd_, 0600) != 0)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0) && (errno == EWOULDBLOCK || errno == EINTR) &&
         std::chrono::steady_clock::now() < end && !workersStopRequested()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

std::unique_lock<std::recursive_mutex> lockPath(std::string_view path) {
  // Locks live as long as the process: a path's lock is never removed while someone may hold it.
  static std::mutex* tableMutex = new std::mutex;
  static auto* table = new std::map<std::string, std::unique_ptr<std::recursive_mutex>>;
  std::error_code ec;
  fs::path p = toFsPath(path);
  fs::path abs = fs::absolute(p, ec);
  const std::string key = (ec ? p : abs).lexically_normal().string();
  std::recursive_mutex* m;
  {
    std::lock_guard<std::mutex> guard(*tableMutex);
    auto& slot = (*table)[key];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::recursive_mutex>(*m);
}
