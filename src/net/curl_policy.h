#pragma once
#include <functional>
#include <memory>
#include <string>

// The program's network rules on a libcurl easy handle, for every transfer the program makes:
// TLS certificates verified (the system's roots plus the "ca-file" setting's CA), the "connect-to"
// list, only the given protocols (redirects too), no signals on workers, and a progress check that
// ends the transfer when workers are asked to stop.
class CurlNetworkPolicy {
 public:
  // Called as bytes move with the announced total (0 while unknown) and the bytes so far; false
  // ends the transfer.
  using ProgressCheck = std::function<bool(long long total, long long now)>;

  // Reads the settings; the object then holds what the handle points at, so it must outlive the
  // transfer (and any reuse of the handle until it is reset).
  CurlNetworkPolicy();
  ~CurlNetworkPolicy();
  CurlNetworkPolicy(const CurlNetworkPolicy&) = delete;
  CurlNetworkPolicy& operator=(const CurlNetworkPolicy&) = delete;

  // Sets the rules on `handle` (a CURL*). `protocols` is a CURLOPT_PROTOCOLS_STR list such as
  // "http,https"; `check`, when given, runs after the stop-request check.
  void apply(void* handle, const char* protocols, ProgressCheck check = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new easy handle (nullptr when libcurl can't make one), and its release.
void* newCurlHandle();
void freeCurlHandle(void* handle);
