#pragma once
// A throw-away self-signed TLS certificate with its private key, made in
// memory for one test: lets a loopback server speak HTTPS and a client trust
// it through a CA file, the way a self-signed deployment is set up.

#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace obl::test {

class TestCertificate {
public:
    /// A certificate for `hostName`, a DNS name or an IP address (it becomes
    /// the subject alternative name). Fails the current test when OpenSSL
    /// cannot make one; the accessors then return null.
    explicit TestCertificate(const std::string& hostName);

    /// Owned here; valid while this object lives.
    X509* Certificate() const { return _certificate.get(); }
    EVP_PKEY* Key() const { return _key.get(); }
    /// Writes the certificate in PEM form, as a client's CA file.
    bool WritePem(const std::filesystem::path& path) const;

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateDeleter {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };

    bool Make(const std::string& hostName);

    std::unique_ptr<EVP_PKEY, KeyDeleter> _key;
    std::unique_ptr<X509, CertificateDeleter> _certificate;
};

}  // namespace obl::test
