/*
 * An in-process HTTP or HTTPS test server on top of httplib that records every request exactly as
 * sent and answers it from routes a test sets. Engine takes over each accepted socket, wraps it in
 * a ConnectionStream that keeps the raw bytes, and publishes that stream through the thread-local
 * tConnection so that dispatch, called by httplib on the same thread, can read the header lines in
 * their sent order and write raw or broken answers straight to the socket. One mutex guards the
 * routes, the fallback, the recordings, the open sockets and the stopping flag. The condition
 * variable arrived wakes waitForRequests, and wake cuts short any delay, drip or hold once stop()
 * begins. start() binds, runs the accept loop on its own thread and waits until it is running;
 * stop() cuts open sockets before joining that thread.
 */
#include "support/fake_server.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Header names compare letter by letter without regard to ASCII case; names of different lengths
// never match.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Bounds the poll waits in is_readable and is_writable and the receive and send timeouts set on
// each accepted socket.
constexpr int kSocketTimeoutSeconds = 5;

// One client connection. Everything read is also kept in `raw`, so the request line and the header
// lines can be recorded exactly as sent (httplib itself keeps headers sorted by name).
class ConnectionStream : public httplib::Stream {
 public:
  // The stream neither frees the SSL object nor closes the socket; process_and_close_socket does
  // both after the stream has gone out of scope.
  ConnectionStream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

  bool is_readable() const override {
    // Bytes already buffered here, or already decrypted inside OpenSSL where poll cannot see them,
    // count as readable without waiting.
    if (pos_ < len_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, kSocketTimeoutSeconds * 1000) > 0;
  }
  bool is_writable() const override {
    if (dead_) return false;
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, kSocketTimeoutSeconds * 1000) > 0;
  }
  ssize_t read(char* ptr, size_t size) override {
    // The 8 KiB buffer is refilled only once it is empty, so each byte off the wire is appended to
    // raw exactly once. A peer that closes gives 0, and an error gives -1.
    if (pos_ == len_) {
      if (dead_) return -1;
      ssize_t n = ssl_ ? SSL_read(ssl_, buffer_, sizeof buffer_)
                       : ::recv(fd_, buffer_, sizeof buffer_, 0);
      if (n <= 0) return n < 0 ? -1 : 0;
      raw.append(buffer_, static_cast<size_t>(n));
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    // SSL_write and send may write only part of the data, so this loops until everything is out.
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. Any failure returns -1, even after
    // some bytes were sent.
    while (done < size) {
      if (dead_) return -1;
      ssize_t n = ssl_ ? SSL_write(ssl_, ptr + done, static_cast<int>(size - done))
                       : ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  socket_t socket() const override { return fd_; }

  // Closes the connection under the client's feet: no answer, no TLS close notice.
  void kill() {
    // After this, every write and any read that needs fresh bytes fail at once, so httplib can put
    // no answer of its own after a dropped or raw one.
    dead_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }
  bool tls() const { return ssl_ != nullptr; }

  std::string raw;

 private:
  void address(bool local, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int rc = local ? getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                   : getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Only IPv4 addresses are filled in; on another family or a failed call, ip and port are left
    // as the caller had them.
    if (rc != 0 || addr.ss_family != AF_INET) return;
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in->sin_port);
  }

  int fd_;
  SSL* ssl_;
  char buffer_[8192];
  size_t pos_ = 0;
  size_t len_ = 0;
  std::atomic<bool> dead_{false};
};

// Non-null only while process_and_close_socket is handling a request on this thread.
thread_local ConnectionStream* tConnection = nullptr;

// Request line and header lines as they stand at the front of the raw bytes.
void parseHead(const std::string& raw, RecordedRequest& out) {
  // Looks only up to the blank line, or at all of raw if none arrived. For example "GET /a?b=1
  // HTTP/1.1\r\nHost: x\r\n\r\n" gives target "/a?b=1", path "/a", query "b=1" and headers
  // [("Host","x")].
  size_t end = raw.find("\r\n\r\n");
  std::string_view head(raw.data(), end == std::string::npos ? raw.size() : end);
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  size_t sp2 = requestLine.rfind(' ');
  // If the request line lacks two separate spaces, target stays empty and so do path and query.
  if (sp1 != std::string_view::npos && sp2 > sp1) {
    out.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  size_t q = out.target.find('?');
  out.path = out.target.substr(0, q);
  out.query = q == std::string::npos ? std::string() : out.target.substr(q + 1);
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos
                                                                                 : lineEnd - start);
    size_t colon = line.find(':');
    // Lines without a colon are skipped. Values lose surrounding spaces and tabs, but names keep
    // their case as sent.
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" becomes a space and "%XX" becomes one byte, so "a%26b+c" decodes to "a&b c". A "%" not
// followed by two hex digits is kept as it stands.
std::string decodeFormPart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '+') {
      out += ' ';
    } else if (part[i] == '%' && i + 2 < part.size() && hexValue(part[i + 1]) >= 0 &&
               hexValue(part[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2]));
      i += 2;
    } else {
      out += part[i];
    }
  }
  return out;
}

}  // namespace

// The first matching header wins. A missing header gives an empty string, the same as an empty
// value; hasHeader tells these apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const { return headerCount(name) > 0; }

size_t RecordedRequest::headerCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [&](const auto& h) { return sameName(h.first, name); }));
}

std::vector<std::string> RecordedRequest::headerNames() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

FakeResponse FakeResponse::text(std::string body, std::string contentType) {
  FakeResponse r;
  r.body = std::move(body);
  r.header("Content-Type", std::move(contentType));
  return r;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
  FakeResponse r;
  r.status = status;
  r.header("Location", std::move(location));
  return r;
}

FakeResponse FakeResponse::drop() {
  FakeResponse r;
  r.dropConnection = true;
  return r;
}

FakeResponse FakeResponse::rawBytes(std::string bytes, size_t fillerBytes) {
  FakeResponse r;
  r.raw = std::move(bytes);
  r.fillerBytes = fillerBytes;
  return r;
}

FakeResponse FakeResponse::cutAfter(size_t keptBytes) const {
  // The answer states the full body length but carries only keptBytes of it, then asks to close. A
  // 100-byte body with keptBytes 10 sends "Content-Length: 100" and just 10 body bytes. The delay
  // is kept.
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Cut\r\n";
  for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  head.append(body, 0, std::min(body.size(), keptBytes));
  FakeResponse r = rawBytes(std::move(head));
  r.delay = delay;
  return r;
}

// Splits on "&" and each item at its first "=". Empty items, as in "a=1&&b=2", are skipped, and an
// item with no "=" gets an empty value. Order and duplicates are kept, and empty input gives an
// empty list.
HeaderLines parseFormText(std::string_view encoded) {
  HeaderLines out;
  size_t start = 0;
  while (start <= encoded.size() && !encoded.empty()) {
    size_t amp = encoded.find('&', start);
    std::string_view item = encoded.substr(start, amp == std::string_view::npos ? encoded.npos
                                                                                : amp - start);
    if (!item.empty()) {
      size_t eq = item.find('=');
      out.emplace_back(decodeFormPart(item.substr(0, eq)),
                       eq == std::string_view::npos ? std::string()
                                                    : decodeFormPart(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

struct FakeServer::Impl {
  // httplib parses and answers; this subclass owns each connection so that the raw request can be
  // kept, TLS is set up from certificates made in memory, and a connection can be dropped.
  class Engine : public httplib::Server {
   public:
    explicit Engine(Impl& owner) : owner_(owner) {}

   private:
    bool process_and_close_socket(socket_t sock) override {
      // The timeouts are set first so that a silent client cannot block recv or SSL_accept for
      // longer than kSocketTimeoutSeconds.
      timeval tv{kSocketTimeoutSeconds, 0};
      setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      // A socket accepted after stop() began is closed unanswered, so stop()'s sweep over the open
      // sockets misses none.
      if (!owner_.track(sock, true)) {
        ::close(sock);
        return false;
      }
      SSL* ssl = nullptr;
      bool ok = true;
      if (owner_.sslContext) {
        ssl = SSL_new(owner_.sslContext);
        ok = ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1;
      }
      if (ok) {
        ConnectionStream stream(sock, ssl);
        tConnection = &stream;
        bool closed = false;
        ok = process_request(stream, true, closed, [](httplib::Request&) {});
        tConnection = nullptr;
        // The TLS close notice is sent only when processing succeeded.
        if (ssl && ok) SSL_shutdown(ssl);
      }
      if (ssl) SSL_free(ssl);
      // Clears this thread's OpenSSL error queue so that failures on this connection do not
      // surface in later calls on the same thread.
      ERR_clear_error();
      owner_.track(sock, false);
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return ok;
    }

    Impl& owner_;
  };

  Impl() : engine(*this) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    // Any path, also one whose decoded form holds a line break (which "." does not match).
    const std::string any = R"([\s\S]*)";
    engine.Get(any, handler);
    engine.Post(any, handler);
    engine.Put(any, handler);
    engine.Patch(any, handler);
    engine.Delete(any, handler);
    engine.Options(any, handler);
    // With one request per connection, raw holds only that request's bytes, which parseHead relies
    // on.
    engine.set_keep_alive_max_count(1);
  }

  ~Impl() {
    if (sslContext) SSL_CTX_free(sslContext);
  }

  // Builds a new context from PEM text in memory, with TLS 1.2 at least, and requires the key to
  // match the certificate. On failure sslContext stays set, and the constructor frees it.
  bool useCertificate(const TestCertificate& cert) {
    sslContext = SSL_CTX_new(TLS_server_method());
    if (!sslContext) return false;
    SSL_CTX_set_min_proto_version(sslContext, TLS1_2_VERSION);
    bool ok = false;
    BIO* certBio = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
    X509* x509 = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    if (x509 && key) {
      ok = SSL_CTX_use_certificate(sslContext, x509) == 1 &&
           SSL_CTX_use_PrivateKey(sslContext, key) == 1 && SSL_CTX_check_private_key(sslContext) == 1;
    }
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
  }

  // Keeps the open connections so stop() can cut them; refuses new ones once stopping.
  bool track(int fd, bool add) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!add) {
      connections.erase(fd);
      return true;
    }
    // Refused while stopping, so stop() cannot miss a socket accepted during its sweep.
    if (stopping) return false;
    connections.insert(fd);
    return true;
  }

  void dispatch(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.body = req.body;
    ConnectionStream* conn = tConnection;
    // With a connection, headers come from the raw bytes in their sent order; without one, they
    // come from httplib's parsed headers, which httplib keeps sorted by name.
    if (conn) {
      parseHead(conn->raw, rec);
      rec.tls = conn->tls();
    } else {
      rec.target = req.target;
      rec.path = req.path;
      for (const auto& [n, v] : req.headers) rec.headers.emplace_back(n, v);
    }

    // The handler is copied under the lock and called after the lock is released, so a handler may
    // call route() or requests() without deadlocking.
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      recorded.push_back(rec);
      handler = findRoute(rec.method, rec.path);
      // A HEAD request with no route of its own is answered by the GET route for the same path.
      if (!handler && rec.method == "HEAD") handler = findRoute("GET", rec.path);
      if (!handler) handler = fallback;
    }
    arrived.notify_all();

    FakeResponse answer;
    if (handler) {
      answer = handler(rec);
    } else {
      answer.status = 404;
    }
    // The delay waits on wake, so stop() ends it early.
    if (answer.delay.count() > 0) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait_for(lock, answer.delay, [this] { return stopping; });
    }
    // A raw answer is written straight to the socket, and then the connection is killed. The 500
    // status only satisfies httplib, because the dead stream lets none of httplib's answer
    // through.
    if (answer.dropConnection || !answer.raw.empty()) {
      if (conn) {
        if (!answer.raw.empty()) sendRaw(*conn, answer);
        conn->kill();
      }
      res.status = 500;
      return;
    }
    res.status = answer.status;
    for (const auto& [n, v] : answer.headers) res.headers.emplace(n, v);
    res.body = std::move(answer.body);
  }

  // Writes raw, then fillerBytes of 'x' in chunks of up to 64 KiB, or one byte per dripEvery when
  // that is set. For example, fillerBytes 3 with dripEvery 100 ms sends three single bytes 100 ms
  // apart. stop() ends a drip or a hold early. rawSent counts both raw and filler bytes.
  void sendRaw(ConnectionStream& conn, const FakeResponse& answer) {
    if (conn.write(answer.raw.data(), answer.raw.size()) < 0) return;
    rawSent += answer.raw.size();
    const std::string filler(64 * 1024, 'x');
    for (size_t left = answer.fillerBytes; left > 0;) {
      size_t n = std::min(left, filler.size());
      if (answer.dripEvery.count() > 0) {
        n = 1;
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, answer.dripEvery, [this] { return stopping; })) return;
      }
      if (conn.write(filler.data(), n) < 0) return;
      rawSent += n;
      left -= n;
    }
    if (answer.hold.count() > 0) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait_for(lock, answer.hold, [this] { return stopping; });
    }
  }

  // Caller holds the mutex.
  Handler findRoute(const std::string& method, const std::string& path) const {
    // An exact method match comes first, then the "*" route for any method; if neither exists, the
    // Handler is empty.
    auto it = routes.find({method, path});
    if (it != routes.end()) return it->second;
    it = routes.find({"*", path});
    return it != routes.end() ? it->second : Handler();
  }

  Engine engine;
  SSL_CTX* sslContext = nullptr;
  std::thread thread;
  int port = -1;
  std::string address = "127.0.0.1";
  bool running = false;

  // The mutex guards stopping, connections, routes, fallback and recorded.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::condition_variable wake;
  bool stopping = false;
  std::set<int> connections;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  Handler fallback;
  std::vector<RecordedRequest> recorded;
  std::atomic<size_t> rawSent{0};
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {}

// When the certificate fails to load, port -2 marks the server so that start() refuses it.
FakeServer::FakeServer(const TestCertificate& certificate) : impl_(std::make_unique<Impl>()) {
  if (!impl_->useCertificate(certificate)) {
    SSL_CTX_free(impl_->sslContext);
    impl_->sslContext = nullptr;
    impl_->port = -2;  // start() refuses: a TLS server without its certificate would lie
  }
}

FakeServer::~FakeServer() { stop(); }

bool FakeServer::start(std::string address, int wanted) {
  if (impl_->running || impl_->port == -2) return false;
  // A wanted port of 0 lets httplib pick a free port; a failed bind gives -1, and start() returns
  // false.
  int port = wanted == 0 ? impl_->engine.bind_to_any_port(address)
                         : (impl_->engine.bind_to_port(address, wanted) ? wanted : -1);
  impl_->address = address;
  if (port <= 0) return false;
  impl_->port = port;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = false;
  }
  impl_->thread = std::thread([this] { impl_->engine.listen_after_bind(); });
  // stop() only works once the accept loop runs, so wait for it.
  for (int i = 0; i < 5000 && !impl_->engine.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // running is set even if the loop never came up, so stop() still stops the engine and joins the
  // thread.
  impl_->running = true;
  return impl_->engine.is_running();
}

void FakeServer::stop() {
  if (!impl_->running) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    for (int fd : impl_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->wake.notify_all();
  impl_->engine.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->running = false;
}

int FakeServer::port() const { return impl_->port; }

bool FakeServer::isTls() const { return impl_->sslContext != nullptr; }

std::string FakeServer::baseUrl() const {
  const std::string host = impl_->address.find(':') != std::string::npos ? "[" + impl_->address + "]"
                                                                          : impl_->address;
  return std::string(isTls() ? "https" : "http") + "://" + host + ":" + std::to_string(port());
}

void FakeServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeServer::route(std::string method, std::string path, FakeResponse fixed) {
  route(std::move(method), std::move(path), [fixed](const RecordedRequest&) { return fixed; });
}

void FakeServer::setFallback(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fallback = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->recorded;
}

size_t FakeServer::requestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->recorded.size();
}

RecordedRequest FakeServer::lastRequest() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->recorded.empty() ? RecordedRequest() : impl_->recorded.back();
}

void FakeServer::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->recorded.clear();
}

size_t FakeServer::rawBytesSent() const { return impl_->rawSent; }

// Returns false if fewer than count requests have been recorded since the last clearRequests when
// the timeout ends.
bool FakeServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->recorded.size() >= count; });
}
