#include "util/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "util/encoding.h"
#include "util/threads.h"

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(std::string_view gbkPath) { return fs::path(gbkToUtf8(gbkPath)); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileContent readRegularFile(const fs::path& path, std::size_t cap) {
  FileContent out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    out.state = (errno == ENOENT || errno == ENOTDIR) ? FileState::missing : FileState::unreadable;
    return out;
  }
  out.state = FileState::unreadable;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= cap) {
    // The size is only a first guess: a file that grows while it is read still stops at the cap.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    bool ok = true;
    while (ok) {
      if (got == bytes.size()) {
        if (got > cap) break;
        bytes.resize(std::min(cap + 1, bytes.size() * 2 + 4096));
      }
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      else if (n == 0) break;
      else got += static_cast<std::size_t>(n);
    }
    if (ok && got <= cap) {
      bytes.resize(got);
      out.bytes = std::move(bytes);
      out.state = FileState::read;
    }
  }
  ::close(fd);
  return out;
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

bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode) {
  const fs::path target = toFsPath(path);
  mode_t finalMode = 0644;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    // The rename would replace a FIFO or a device and fail on a folder only after the write.
    if (!S_ISREG(st.st_mode)) return false;
    finalMode = st.st_mode & 07777;
  }
  if (mode) finalMode = *mode;

  std::string temp = target.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, finalMode) == 0 && writeAll(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool appendLine(std::string_view path, std::string_view line) {
  auto lock = lockPath(path);
  // Without O_NONBLOCK, opening a FIFO for writing waits for a reader.
  const int fd = ::open(toFsPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes(line);
  bytes += "\r\n";
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes);
  return (::close(fd) == 0) && ok;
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
