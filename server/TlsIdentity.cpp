/*
 * Loads a PEM pair in two steps: ReadAll takes each file whole into memory, then
 * KeyMatchesCertificate has OpenSSL parse both texts and compare them. The parsed objects are
 * thrown away again; callers get the file texts unchanged.
 */
#include "server/TlsIdentity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace obl::server {

namespace {

std::optional<std::string> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return in.bad() ? std::nullopt : std::optional<std::string>(text.str());
}

bool KeyMatchesCertificate(const std::string& certificatePem, const std::string& keyPem) {
    // These BIOs read straight from the strings without copying, so both strings must outlive
    // them.
    const std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
        BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())), BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), BIO_free);
    if (!certBio || !keyBio) {
        return false;
    }
    // Parses the first certificate in the text and no further, so in a chain file the one the key
    // belongs to has to come first.
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                           X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

}  // namespace

Result<TlsIdentity> TlsIdentity::Load(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    auto certificatePem = ReadAll(certificate);
    auto keyPem = ReadAll(key);
    // The order matters: the first two tests guard the dereferences. An empty file passes them and
    // fails at parsing.
    if (!certificatePem || !keyPem || !KeyMatchesCertificate(*certificatePem, *keyPem)) {
        return Unexpected("cannot load TLS certificate " + certificate.string() + " or key " + key.string());
    }
    return TlsIdentity{std::move(*certificatePem), std::move(*keyPem)};
}

}  // namespace obl::server
