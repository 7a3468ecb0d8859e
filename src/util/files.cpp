#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "util/encoding.h"

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(std::string_view gbkPath) { return fs::path(gbkToUtf8(gbkPath)); }

std::string envOr(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, "$HOME" expanded; empty when not set there.
std::string xdgDocumentsDir(const std::string& home) {
  const std::string config = envOr("XDG_CONFIG_HOME", home + "/.config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = line;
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

std::string readWholeFile(std::string_view path, bool* found) {
  std::ifstream in(toFsPath(path), std::ios::binary);
  if (found) *found = static_cast<bool>(in);
  if (!in) return {};
  std::string bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode) {
  const fs::path target = toFsPath(path);
  mode_t finalMode = 0644;
  struct stat st;
  if (mode) finalMode = *mode;
  else if (::stat(target.c_str(), &st) == 0) finalMode = st.st_mode & 07777;

  std::string temp = target.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, finalMode) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else p += n, left -= static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool appendLine(std::string_view path, std::string_view line) {
  auto lock = lockPath(path);
  std::ofstream out(toFsPath(path), std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.write("\r\n", 2);
  out.flush();
  return static_cast<bool>(out);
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
