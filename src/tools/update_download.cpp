#include "tools/update_download.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "net/curl_policy.h"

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

struct Transfer {
  const UpdateTransferOptions* options = nullptr;
  std::string* body = nullptr;  // memory sink
  std::FILE* file = nullptr;    // file sink
  long long received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->received + static_cast<long long>(n) > t->options->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  if (t->body) t->body->append(data, n);
  if (t->file && std::fwrite(data, 1, n, t->file) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->received += static_cast<long long>(n);
  return n;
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

UpdateTransferResult run(const UpdateTransferOptions& options, std::string* body, std::FILE* file) {
  UpdateTransferResult result;
  if (!isHttpsAddress(options.url)) {
    result.refusedScheme = true;
    return result;
  }
  Transfer t;
  t.options = &options;
  t.body = body;
  t.file = file;
  CurlNetworkPolicy policy;  // outlives the handle, which points at it
  std::unique_ptr<CURL, CurlDeleter> curl(static_cast<CURL*>(newCurlHandle()));
  if (!curl) return result;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, options.url.c_str());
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
  return result;
}

}  // namespace

bool isHttpsAddress(std::string_view url) {
  if (url.size() <= 8) return false;
  std::string scheme(url.substr(0, 8));
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return scheme == "https://" && url[8] != '/';
}

UpdateTransferResult downloadUpdateText(const UpdateTransferOptions& options) {
  std::string body;
  UpdateTransferResult result = run(options, &body, nullptr);
  if (result.ok) result.body = std::move(body);
  return result;
}

UpdateTransferResult downloadUpdateFile(const UpdateTransferOptions& options, const std::string& folder) {
  if (!isHttpsAddress(options.url)) {
    UpdateTransferResult refused;
    refused.refusedScheme = true;
    return refused;
  }
  std::string path = folder + "/.deskwick-update-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(path.c_str());
    return {};
  }
  UpdateTransferResult result = run(options, nullptr, file);
  // On disk before it can be renamed over the program: a crash never leaves a half-written program.
  if (std::fflush(file) != 0 || ::fsync(fd) != 0) result.ok = false;
  if (std::fclose(file) != 0) result.ok = false;
  if (result.ok)
    result.path = path;
  else
    ::unlink(path.c_str());
  return result;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 d;
  d.add(bytes.data(), bytes.size());
  return d.hex();
}

std::string sha256FileHex(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  Sha256 d;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) d.add(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? std::string() : d.hex();
}
