/*
 * Builds a key pair and an X.509 certificate signed with that same key, through OpenSSL calls that
 * are checked one by one. The constructor runs the build and drops both objects if any step fails,
 * so callers see either a complete pair or none.
 */
#include "tests/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace obl::test {

namespace {

bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool AddExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // The value uses OpenSSL's config syntax, such as "critical,CA:TRUE" or "DNS:localhost".
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding worked.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

TestCertificate::TestCertificate(const std::string& hostName) {
    if (!Make(hostName)) {
        _certificate.reset();
        _key.reset();
        ADD_FAILURE() << "cannot make a test certificate for " << hostName;
    }
}

bool TestCertificate::Make(const std::string& hostName) {
    _key.reset(EVP_EC_gen("P-256"));
    _certificate.reset(X509_new());
    X509* cert = _certificate.get();
    if (!_key || !cert) {
        return false;
    }
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    if (X509_set_version(cert, 2) != 1) {
        return false;
    }
    if (ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) != 1) {
        return false;
    }
    // Starting an hour in the past tolerates small clock differences.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert), -3600)) {
        return false;
    }
    if (!X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600)) {
        return false;
    }
    if (X509_set_pubkey(cert, _key.get()) != 1) {
        return false;
    }
    X509_NAME* name = X509_get_subject_name(cert);
    const auto* cn = reinterpret_cast<const unsigned char*>(hostName.c_str());
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) != 1) {
        return false;
    }
    // Issuer equal to subject makes it self-signed.
    if (X509_set_issuer_name(cert, name) != 1) {
        return false;
    }
    if (!AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE")) {
        return false;
    }
    if (!AddExtension(cert, NID_subject_alt_name, (IsIpAddress(hostName) ? "IP:" : "DNS:") + hostName)) {
        return false;
    }
    // Signing comes last because the signature covers all the fields set above; it returns the
    // signature's size, or 0 on failure.
    return X509_sign(cert, _key.get(), EVP_sha256()) > 0;
}

bool TestCertificate::WritePem(const std::filesystem::path& path) const {
    if (!_certificate) {
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    if (PEM_write_X509(file.get(), _certificate.get()) != 1) {
        return false;
    }
    // Buffered data may only reach the disk on closing, so that result counts too. release() keeps
    // the deleter from closing the file twice.
    return std::fclose(file.release()) == 0;
}

}  // namespace obl::test
