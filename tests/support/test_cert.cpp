/*
 * Builds a self-signed P-256 CA and a server certificate signed by it, then returns both, plus the
 * server key, as PEM text. The CA is also written to a temporary file that is removed at process
 * exit. Owning pointers free the OpenSSL objects, and check turns each failed step into
 * std::runtime_error. sharedTestCertificate builds one for localhost once per process.
 */
#include "support/test_cert.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr makeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Giving both issuer and subject lets values such as hash and keyid:always be computed from the
  // certificates.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

CertPtr makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The version value 2 means an X.509 v3 certificate, which is needed for extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // The top bit is cleared so that the 16 random bytes read as a positive serial number.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // Without an issuer, the certificate names itself as issuer, which makes the CA self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

std::string toPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM certificate");
  char* data = nullptr;
  // The memory BIO holds the PEM text; it is copied into the string before the BIO is freed.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string toPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM key");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// CA files made by this process, removed at exit.
struct TempFiles {
  std::mutex mutex;
  std::vector<std::string> paths;
  // Runs at process exit because it is a function-local static; remove errors are ignored.
  ~TempFiles() {
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove(p, ec);
  }
};
TempFiles& tempFiles() {
  static TempFiles files;
  return files;
}

std::string writeTempFile(const std::string& content) {
  std::string pattern = (std::filesystem::temp_directory_path() / "deskwick-ca-XXXXXX.pem").string();
  // XXXXXX is replaced by a unique name while the last 4 characters (.pem) stay as they are; the
  // file is created and opened.
  int fd = mkstemps(pattern.data(), 4);
  check(fd >= 0, "temporary CA file");
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // A short write continues from where it stopped; a failed or zero write closes the file and
    // throws.
    if (n <= 0) {
      ::close(fd);
      check(false, "writing the CA file");
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // The mutex lets several threads make certificates at once.
  std::lock_guard<std::mutex> lock(tempFiles().mutex);
  tempFiles().paths.push_back(pattern);
  return pattern;
}

}  // namespace

TestCertificate makeTestCertificate(const std::vector<std::string>& dnsNames) {
  KeyPtr caKey = makeKey();
  CertPtr ca = makeCert(caKey.get(), "Deskwick Test CA", nullptr);
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

  KeyPtr key = makeKey();
  CertPtr cert = makeCert(key.get(), dnsNames.empty() ? "127.0.0.1" : dnsNames.front(), ca.get());
  std::string san = "IP:127.0.0.1";
  for (const auto& name : dnsNames) san += ",DNS:" + name;
  addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), ca.get(), NID_subject_alt_name, san);
  // Reads the CA's subject key identifier, so it must come after the CA got its hash identifier.
  addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

  TestCertificate result;
  result.caPem = toPem(ca.get());
  result.certPem = toPem(cert.get());
  result.keyPem = toPem(key.get());
  result.caFile = writeTempFile(result.caPem);
  result.dnsNames = dnsNames;
  return result;
}

const TestCertificate& sharedTestCertificate() {
  // Made on the first call only; C++ initialises the static once, even when first calls happen at
  // the same time.
  static const TestCertificate cert = makeTestCertificate({"localhost"});
  return cert;
}
