/*
 * Puts one fixed set of libcurl options, read from the settings when a CurlNetworkPolicy is built,
 * on each handle passed to apply. The handle is left pointing at the CA path and progress check
 * kept in Impl, so the policy must outlive the transfer. newCurlHandle sets up libcurl's global
 * state before the first handle.
 */
#include "net/curl_policy.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <mutex>

#include "util/settings.h"
#include "util/text.h"
#include "util/threads.h"

namespace {

// Adds the CA file of the "ca-file" setting to the trusted roots (the system's stay trusted).
CURLcode onSslContext(CURL*, void* sslContext, void* user) {
  const auto* caFile = static_cast<const std::string*>(user);
  // A load failure aborts the handshake instead of going on with the system roots alone.
  if (SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(sslContext), caFile->c_str(), nullptr) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  if (workersStopRequested()) return 1;
  const auto& check = *static_cast<const CurlNetworkPolicy::ProgressCheck*>(user);
  // Any nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; an empty check lets the
  // transfer run on.
  return check && !check(total, now) ? 1 : 0;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct CurlNetworkPolicy::Impl {
  std::string caFile;
  std::unique_ptr<curl_slist, SlistDeleter> connectTo;
  ProgressCheck check;
};

CurlNetworkPolicy::CurlNetworkPolicy() : impl_(std::make_unique<Impl>()) {
  impl_->caFile = getSetting("ca-file", "");
  // "host:port:address:port" entries, separated by ";" or ",".
  for (const std::string& item : splitText(replaceText(getSetting("connect-to", ""), ",", ";"), ";")) {
    const std::string entry = trimBlanks(item);
    if (entry.empty()) continue;
    curl_slist* next = curl_slist_append(impl_->connectTo.get(), entry.c_str());
    if (next) {
      (void)impl_->connectTo.release();
      impl_->connectTo.reset(next);
    }
  }
}

CurlNetworkPolicy::~CurlNetworkPolicy() = default;

void CurlNetworkPolicy::apply(void* handle, const char* protocols, ProgressCheck check) {
  CURL* curl = static_cast<CURL*>(handle);
  impl_->check = std::move(check);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // Signal-based timeouts are unsafe when transfers run on worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!impl_->caFile.empty()) {
    // Turns off libcurl's CA-store cache so each handshake builds a store that the callback can
    // add to.
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &impl_->caFile);
  }
  if (impl_->connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, impl_->connectTo.get());

  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  // Points into impl_: a later apply replaces the check for every handle this policy was applied
  // to.
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &impl_->check);
}

void* newCurlHandle() {
  static std::once_flag once;
  // call_once runs the global init only once, and only one thread runs it, before the first easy
  // handle is made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl_easy_init();
}

void freeCurlHandle(void* handle) {
  if (handle) curl_easy_cleanup(static_cast<CURL*>(handle));
}
