/*
 * Makes TLS server certificates for host names on demand, signed by a test authority whose files
 * load() reads. present() looks the host up in made_, makes and keeps a certificate if there is
 * none, and sets it on the connection. The certificates share one server key and differ in host
 * and serial number. The object owns the keys and certificates until its destructor frees them.
 */
#include "support/host_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <utility>

#ifndef VELNOR_TEST_CA_DIR
#error "VELNOR_TEST_CA_DIR must name the directory of the test certificates"
#endif

namespace velnor::support {

namespace {

// Returns null both for a file that cannot be opened and for one that cannot be parsed; otherwise
// the caller owns the result.
template <typename T, typename Read>
T* readPem(const std::string& path, Read read) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  T* out = read(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return out;
}

// A leaf certificate for `host` signed by `authority`, or null.
X509* makeCertificate(const std::string& host, X509* authority, EVP_PKEY* authorityKey, EVP_PKEY* key) {
  // Shared by all authorities in the process, so no two certificates get the same serial; the
  // first is 1001.
  static long serial = 1000;
  X509* cert = X509_new();
  if (cert == nullptr) return nullptr;
  // Version 2 is how X.509 writes v3, which extensions need. The certificate is valid from a day
  // ago until a day from now.
  bool ok = X509_set_version(cert, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -86400) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), 86400) != nullptr && X509_set_pubkey(cert, key) == 1 &&
            X509_set_issuer_name(cert, X509_get_subject_name(authority)) == 1;
  X509_NAME* subject = X509_get_subject_name(cert);
  ok = ok && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) == 1;
  X509V3_CTX context;
  X509V3_set_ctx(&context, authority, cert, nullptr, nullptr, 0);
  const std::string san = "DNS:" + host;
  for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, san},
                                   {NID_basic_constraints, "CA:FALSE"},
                                   {NID_ext_key_usage, "serverAuth"}}) {
    if (!ok) break;
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    // X509_add_ext stores a copy, so the extension is freed on success and failure alike.
    ok = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
  }
  // Signed last, because the signature covers the fields set above. X509_sign returns the
  // signature's size, not 1.
  ok = ok && X509_sign(cert, authorityKey, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

}  // namespace

Result<std::unique_ptr<HostCertificates>> HostCertificates::load() {
  const std::string dir = VELNOR_TEST_CA_DIR;
  std::unique_ptr<HostCertificates> out(new HostCertificates());
  out->authority_ = readPem<X509>(dir + "/ca.pem", PEM_read_X509);
  out->authorityKey_ = readPem<EVP_PKEY>(dir + "/ca.key", PEM_read_PrivateKey);
  out->key_ = readPem<EVP_PKEY>(dir + "/server.key", PEM_read_PrivateKey);
  // On failure the destructor of out frees whichever parts were read.
  if (out->authority_ == nullptr || out->authorityKey_ == nullptr || out->key_ == nullptr) {
    return Error("host certificates: cannot read the test authority and key in " + dir);
  }
  return out;
}

HostCertificates::~HostCertificates() {
  for (auto& [host, cert] : made_) X509_free(cert);
  X509_free(authority_);
  EVP_PKEY_free(authorityKey_);
  EVP_PKEY_free(key_);
}

Status HostCertificates::present(SSL* ssl, const std::string& host) {
  auto found = made_.find(host);
  if (found == made_.end()) {
    X509* cert = makeCertificate(host, authority_, authorityKey_, key_);
    // Nothing is stored on failure, so a later call for the host tries again.
    if (cert == nullptr) return Error("host certificates: cannot make one for " + host);
    found = made_.emplace(host, cert).first;
  }
  if (SSL_use_certificate(ssl, found->second) != 1 || SSL_use_PrivateKey(ssl, key_) != 1) {
    return Error("host certificates: cannot present the one for " + host);
  }
  return {};
}

}  // namespace velnor::support
