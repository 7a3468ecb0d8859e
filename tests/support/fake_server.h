#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_cert.h"

// An HTTP(S) server inside the test process, on 127.0.0.1 and a port the system picks. Tests give
// it routes, point the code under test at it and then look at exactly what arrived. It serves one
// request per connection and runs on threads of its own; it knows nothing of any test framework, so
// the demo program can use it as well.

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as on the request line
  std::string path;    // the target up to "?", still percent-encoded
  std::string query;   // the target after "?", empty when there is none
  HeaderLines headers; // every header line in the order received, names as spelled by the client
  std::string body;    // the body bytes (chunked bodies already joined)
  bool tls = false;

  // The value of the first header of that name (case-insensitive), or "" when there is none.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // How many header lines carry that name (case-insensitive).
  size_t headerCount(std::string_view name) const;
  // The header names in the order received.
  std::vector<std::string> headerNames() const;
};

// What a route answers. Several headers of one name (Set-Cookie) are sent in the order given.
struct FakeResponse {
  int status = 200;
  HeaderLines headers;
  std::string body;
  // Wait this long before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  // After the delay, close the connection without any answer.
  bool dropConnection = false;
  // After the delay, these bytes go out as they stand instead of an answer built from the fields
  // above (a reply cut short, a broken chunked body, a hostile header), followed by `fillerBytes`
  // bytes 'x' for as long as the client takes them; then the connection stays open for `hold`
  // (cut short when the server stops) and is closed.
  std::string raw;
  size_t fillerBytes = 0;
  std::chrono::milliseconds hold{0};
  // When set, the filler goes out one byte at a time with this pause before each (a reply that
  // trickles in), until it is all out, the client goes away or the server stops.
  std::chrono::milliseconds dripEvery{0};

  FakeResponse& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  static FakeResponse text(std::string body, std::string contentType = "text/html; charset=utf-8");
  static FakeResponse redirect(std::string location, int status = 302);
  static FakeResponse drop();
  static FakeResponse rawBytes(std::string bytes, size_t fillerBytes = 0);
  // This answer with its whole length announced but only its first `keptBytes` bytes of body sent,
  // then the connection closed (a reply cut off mid-body).
  FakeResponse cutAfter(size_t keptBytes) const;
};

// Splits a query or form-encoded body at "&" and "=", decoding %XX and "+" (bytes kept as they are).
HeaderLines parseFormText(std::string_view encoded);

class FakeServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  FakeServer();                                            // plain HTTP
  explicit FakeServer(const TestCertificate& certificate); // HTTPS with that certificate
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Binds `address` (127.0.0.1, or ::1 for the IPv6 loopback) on `port`, or on a free port when it
  // is 0, and starts serving; false when that fails.
  bool start(std::string address = "127.0.0.1", int port = 0);
  // Stops serving, cutting short delays and open connections; also done by the destructor.
  void stop();

  int port() const;
  bool isTls() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>" ("http://[::1]:<port>" on ::1).
  std::string baseUrl() const;

  // Answers `method` ("*" for any) on `path` (the request path without its query, compared
  // exactly). A later route for the same method and path replaces the earlier one. HEAD falls back
  // to the GET route. Routes may be added while the server runs.
  void route(std::string method, std::string path, Handler handler);
  void route(std::string method, std::string path, FakeResponse fixed);
  // Answers what no route takes; without one that is a 404 with an empty body.
  void setFallback(Handler handler);

  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  // The last request received; an empty record when there is none.
  RecordedRequest lastRequest() const;
  void clearRequests();
  // Waits until at least `count` requests have arrived; false on time-out.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  // How many bytes of raw answers (FakeResponse::raw and its filler) the clients took so far.
  size_t rawBytesSent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
