#pragma once
// The server's certificate chain and private key as PEM text, read and checked
// (both parse, the key belongs to the certificate) before the server starts.

#include <filesystem>
#include <string>

#include "base/Result.h"

namespace obl::server {

struct TlsIdentity {
    std::string certificatePem;
    std::string keyPem;

    /// Fails naming both files when either cannot be read or parsed, or the
    /// key does not match the certificate.
    static Result<TlsIdentity> Load(const std::filesystem::path& certificate, const std::filesystem::path& key);
};

}  // namespace obl::server
