/*
 * Checks CurlNetworkPolicy on its own. The get helper builds a bare libcurl handle, applies the
 * policy with a protocol list and an optional progress check, and reports the result code and HTTP
 * status. A TLS fake server on the shared test certificate and a plain server both serve /page,
 * and the TLS one redirects /to-plain to the plain server. Setting overrides and the workers' stop
 * request are global, so TearDown clears both after every test.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "net/curl_policy.h"
#include "support/fake_server.h"
#include "util/settings.h"
#include "util/threads.h"

namespace {

// Accepts every byte handed to it. A write callback returning less than size * count makes libcurl
// abort the transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

struct Outcome {
  CURLcode code = CURLE_OK;
  long status = 0;
};

// One GET on a fresh handle with only the policy's rules (and a body sink) set.
Outcome get(const std::string& url, const char* protocols, CurlNetworkPolicy::ProgressCheck check = {}) {
  CurlNetworkPolicy policy;
  CURL* curl = static_cast<CURL*>(newCurlHandle());
  EXPECT_NE(curl, nullptr);
  Outcome out;
  if (!curl) return out;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // An empty proxy string makes libcurl ignore proxy environment variables, so the fake servers
  // are reached directly.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  policy.apply(curl, protocols, std::move(check));
  out.code = curl_easy_perform(curl);
  // The status stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  freeCurlHandle(curl);
  return out;
}

class CurlPolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tls.start());
    ASSERT_TRUE(plain.start());
    tls.route("GET", "/page", FakeResponse::text("hello"));
    plain.route("GET", "/page", FakeResponse::text("hello"));
    tls.route("GET", "/to-plain", FakeResponse::redirect(plain.baseUrl() + "/page"));
  }
  void TearDown() override {
    clearSettingOverrides();
    clearWorkersStopRequest();
  }
  void trustTestCa() { overrideSetting("ca-file", sharedTestCertificate().caFile); }

  FakeServer tls{sharedTestCertificate()};
  FakeServer plain;
};

TEST_F(CurlPolicyTest, CertificatesAreVerifiedAndTheCaFileSettingAddsATrustedRoot) {
  // Without the ca-file setting the test certificate is not trusted, so the handshake fails before
  // any request reaches the server.
  EXPECT_NE(get(tls.baseUrl() + "/page", "https").code, CURLE_OK);
  EXPECT_EQ(tls.requestCount(), 0u);

  trustTestCa();
  const Outcome ok = get(tls.baseUrl() + "/page", "https");
  EXPECT_EQ(ok.code, CURLE_OK);
  EXPECT_EQ(ok.status, 200);
}

TEST_F(CurlPolicyTest, ConnectToReachesTheLocalServerUnderTheRealName) {
  trustTestCa();
  // Stray spaces and empty entries around ',' and ';' are tolerated. The one real entry maps
  // localhost:1 onto the TLS server, and the Host header still names localhost:1.
  overrideSetting("connect-to", " , localhost:1:127.0.0.1:" + std::to_string(tls.port()) + " ;");
  const Outcome out = get("https://localhost:1/page", "https");
  EXPECT_EQ(out.code, CURLE_OK);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(tls.lastRequest().header("Host"), "localhost:1");
}

TEST_F(CurlPolicyTest, OnlyTheGivenProtocolsAreSpokenForRedirectsToo) {
  trustTestCa();
  EXPECT_EQ(get(plain.baseUrl() + "/page", "https").code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(get(plain.baseUrl() + "/page", "http,https").status, 200);

  // An HTTPS-only handle stops at the redirect to plain HTTP. The plain server's count stays at
  // the one request from the earlier http,https call.
  EXPECT_EQ(get(tls.baseUrl() + "/to-plain", "https").code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(plain.requestCount(), 1u);
  EXPECT_EQ(get(tls.baseUrl() + "/to-plain", "http,https").status, 200);
  EXPECT_EQ(plain.requestCount(), 2u);
}

TEST_F(CurlPolicyTest, AStopRequestOrTheCallersCheckEndsTheTransfer) {
  trustTestCa();
  int checks = 0;
  const Outcome refused = get(tls.baseUrl() + "/page", "https", [&](long long, long long) {
    ++checks;
    return false;
  });
  EXPECT_EQ(refused.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_GT(checks, 0);

  // A global stop request aborts the transfer before any progress check runs and before any
  // request is sent. TearDown clears it.
  requestWorkersStop();
  checks = 0;
  const Outcome stopped = get(tls.baseUrl() + "/page", "https", [&](long long, long long) {
    ++checks;
    return true;
  });
  EXPECT_EQ(stopped.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(checks, 0);  // the stop request is seen first
  EXPECT_EQ(tls.requestCount(), 0u);
}

}  // namespace
