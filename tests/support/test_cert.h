#pragma once
#include <string>
#include <vector>

// A certificate authority and a server certificate signed by it, made fresh at run time so no key
// ever lives in the repository. The CA is written to a PEM file that a client can be told to trust
// (the "ca-file" setting); the server side takes the PEM texts.
struct TestCertificate {
  std::string caPem;          // the CA certificate
  std::string certPem;        // the server certificate
  std::string keyPem;         // the server's private key (unencrypted)
  std::string caFile;         // path of a temporary file holding caPem
  std::vector<std::string> dnsNames;
};

// Makes the pair for the given host names (plus the address 127.0.0.1), valid from a day ago for
// 30 days, and writes the CA file into the temporary folder. Throws std::runtime_error when OpenSSL
// fails.
TestCertificate makeTestCertificate(const std::vector<std::string>& dnsNames = {"localhost"});

// The certificate made once per process for "localhost" and 127.0.0.1 (key generation is the slow
// part, so tests share it).
const TestCertificate& sharedTestCertificate();
