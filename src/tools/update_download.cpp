#include "tools/update_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "net/curl_policy.h"
#include "net/url_parts.h"
#include "util/files.h"

namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(const void* data, size_t n) { EVP_DigestUpdate(ctx_.get(), data, n); }
  std::string hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out, &n);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < n; ++i) {
      text += kHex[out[i] >> 4];
      text += kHex[out[i] & 15];
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

std::atomic<bool> gUnnamedFiles{true};

struct Transfer {
  const UpdateTransferOptions* options = nullptr;
  std::string* body = nullptr;  // memory sink
  int fd = -1;                  // file sink
  long long received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  int writeError = 0;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->received + static_cast<long long>(n) > t->options->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  if (t->body) t->body->append(data, n);
  if (t->fd >= 0 && !writeAll(t->fd, std::string_view(data, n))) {
    t->writeFailed = true;
    t->writeError = errno;
    return 0;
  }
  t->received += static_cast<long long>(n);
  return n;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new file in `folder` for the download, without a name where the file system allows it.
// -1 (errno set) when none can be made.
int newDownloadFile(const std::string& folder, std::string* name) {
  name->clear();
  if (gUnnamedFiles) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  std::string path = folder + "/.deskwick-update-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) *name = path;
  return fd;
}

bool onProgress(Transfer& t, long long total, long long now) {
  // A length announced above the cap ends the transfer before its bytes come.
  if (total > t.options->maxBytes) {
    t.tooLarge = true;
    return false;
  }
  return !t.options->progress || t.options->progress(total, now);
}

struct CurlDeleter {
  void operator()(CURL* c) const { freeCurlHandle(c); }
};

UpdateTransferResult run(const UpdateTransferOptions& options, std::string* body, int fd) {
  UpdateTransferResult result;
  // Read once: the address checked is the address libcurl is handed.
  const UrlParts address = splitWebUrl(options.url);
  if (!address.valid || !address.secure) {
    result.refusedScheme = true;
    return result;
  }
  Transfer t;
  t.options = &options;
  t.body = body;
  t.fd = fd;
  CurlNetworkPolicy policy;  // outlives the handle, which points at it
  std::unique_ptr<CURL, CurlDeleter> curl(static_cast<CURL*>(newCurlHandle()));
  if (!curl) return result;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, address.reading.get());
  policy.apply(c, "https", [&t](long long total, long long now) { return onProgress(t, total, now); });
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // An error page is a failure, and its bytes never reach the sink.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  // A deadline fitted to the cap: its bytes at a slow line's 32 KiB/s, after the connection's 15 s.
  // A download that trickles in ends; a real one up to the cap fits at any rate above that.
  const long long deadlineMs = options.timeoutMs > 0 ? options.timeoutMs : 15000 + options.maxBytes / 32768 * 1000;
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlineMs));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  result.tooLarge = t.tooLarge;
  result.bytes = t.received;
  result.ok = code == CURLE_OK && !t.writeFailed && result.status >= 200 && result.status < 300;
  if (t.writeFailed) result.fileError = t.writeError;
  return result;
}

}  // namespace

bool isHttpsAddress(std::string_view url) {
  const UrlParts address = splitWebUrl(url);
  return address.valid && address.secure;
}

UpdateTransferResult downloadUpdateText(const UpdateTransferOptions& options) {
  std::string body;
  UpdateTransferResult result = run(options, &body, -1);
  if (result.ok) result.body = std::move(body);
  return result;
}

UpdateTransferResult downloadUpdateFile(const UpdateTransferOptions& options, const std::string& folder) {
  if (!isHttpsAddress(options.url)) {
    UpdateTransferResult refused;
    refused.refusedScheme = true;
    return refused;
  }
  std::string name;
  const int fd = newDownloadFile(folder, &name);
  if (fd < 0) {
    UpdateTransferResult refused;
    refused.fileError = errno;
    return refused;
  }
  auto file = std::make_shared<UpdateFile>(fd, folder, name);
  UpdateTransferResult result = run(options, nullptr, fd);
  // On disk before it can be renamed over the program: a crash never leaves a half-written program.
  if (result.ok && (::fsync(fd) != 0 || !file->keepReadOnly())) {
    result.ok = false;
    result.fileError = errno;
  }
  if (result.ok) result.file = std::move(file);
  return result;
}

void useUnnamedUpdateFiles(bool on) { gUnnamedFiles = on; }

UpdateFile::UpdateFile(int fd, std::string folder, std::string name)
    : fd_(fd), folder_(std::move(folder)), name_(std::move(name)) {}

UpdateFile::~UpdateFile() {
  if (!name_.empty()) ::unlink(name_.c_str());  // a name of the update's own, whatever it holds now
  if (fd_ >= 0) ::close(fd_);
}

std::string UpdateFile::sha256Hex() const {
  Sha256 d;
  char buffer[65536];
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) return d.hex();
    d.add(buffer, static_cast<size_t>(n));
    at += n;
  }
}

bool UpdateFile::linkAt(int dirFd, const std::string& name) const {
  // Through the descriptor: the file linked is the one held, whatever its own name holds by now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         (errno == ENOENT && ::linkat(fd_, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0);
}

bool UpdateFile::keepReadOnly() {
  int reading = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
  if (reading < 0 && !name_.empty()) reading = ::open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat a {}, b {};
  if (reading < 0 || ::fstat(reading, &a) != 0 || ::fstat(fd_, &b) != 0 || !sameFile(a, b)) {
    if (reading >= 0) ::close(reading);
    return false;
  }
  ::close(fd_);
  fd_ = reading;
  return true;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 d;
  d.add(bytes.data(), bytes.size());
  return d.hex();
}

