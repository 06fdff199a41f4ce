#pragma once
// Certificates made on the fly for whichever host a client names, signed by the
// test certificate authority that the test build and the real clients trust, so
// that a stand-in can complete TLS as any host and see what a client sends there.

#include <openssl/ssl.h>

#include <map>
#include <memory>
#include <string>

#include "base/error.h"

namespace velnor::support {

class HostCertificates {
 public:
  // Reads the authority's certificate and key and the server key from the
  // test certificate directory.
  static Result<std::unique_ptr<HostCertificates>> load();
  ~HostCertificates();
  HostCertificates(const HostCertificates&) = delete;
  HostCertificates& operator=(const HostCertificates&) = delete;

  // Puts a certificate for `host` (made on first use, valid for a day either side
  // of now) and the server key on `ssl`. Not thread-safe: one TLS server's thread.
  Status present(SSL* ssl, const std::string& host);

 private:
  HostCertificates() = default;
  X509* authority_ = nullptr;
  EVP_PKEY* authorityKey_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::map<std::string, X509*> made_;
};

}  // namespace velnor::support
