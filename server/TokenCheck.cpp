#include "server/TokenCheck.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <strings.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace obl::server {

namespace {

std::string_view WithoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string ReadTokenFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read token file " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::string_view token = WithoutTrailingSpace(content);
    if (token.empty()) {
        throw std::runtime_error("token file " + file.string() + " holds no token");
    }
    return std::string(token);
}

}  // namespace

TokenCheck::TokenCheck(std::string_view token) : _required(true), _digest(Sha256(token)) {}

TokenCheck TokenCheck::Load(const char* environmentValue, const std::optional<std::filesystem::path>& tokenFile) {
    const bool fromEnvironment = environmentValue != nullptr && *environmentValue != '\0';
    if (fromEnvironment && tokenFile) {
        throw std::runtime_error("give the token either in OBL_API_TOKEN or with --token-file, not both");
    }
    if (tokenFile) {
        return TokenCheck(ReadTokenFile(*tokenFile));
    }
    if (fromEnvironment) {
        return TokenCheck(environmentValue);
    }
    return TokenCheck();
}

bool TokenCheck::Allows(std::optional<std::string_view> authorizationHeader) const {
    if (!_required) {
        return true;
    }
    constexpr std::string_view Scheme = "Bearer ";
    if (!authorizationHeader || authorizationHeader->size() < Scheme.size() ||
        strncasecmp(authorizationHeader->data(), Scheme.data(), Scheme.size()) != 0) {
        return false;
    }
    const Digest offered = Sha256(authorizationHeader->substr(Scheme.size()));
    return CRYPTO_memcmp(offered.data(), _digest.data(), _digest.size()) == 0;
}

TokenCheck::Digest TokenCheck::Sha256(std::string_view text) {
    Digest digest{};
    if (SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data()) == nullptr) {
        throw std::runtime_error("OpenSSL SHA-256 failed");
    }
    return digest;
}

}  // namespace obl::server
