/*
 * Decides whether a request's Authorization header carries the configured token. Load picks one
 * source, checks the length and builds a check that holds a digest instead of the token. Allows
 * and AllowsBasic each cut the offered secret out of their own header scheme and hand it to
 * Matches, which hashes it the same way and compares. A default-constructed check requires nothing
 * and lets both through at once.
 */
#include "server/TokenCheck.h"

#include "server/HttpText.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <strings.h>
#include <fstream>
#include <sstream>
#include <string>

namespace obl::server {

namespace {

std::string_view WithoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

Result<std::string> ReadTokenFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Unexpected("cannot read token file " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::string_view token = WithoutTrailingSpace(content);
    if (token.empty()) {
        return Unexpected("token file " + file.string() + " holds no token");
    }
    // Copied because the view points into content, which ends with this function.
    return std::string(token);
}

}  // namespace

TokenCheck::TokenCheck(std::string_view token) : _required(true), _digest(Sha256(token)) {}

Result<TokenCheck, TokenCheck::LoadError> TokenCheck::Load(const char* environmentValue,
                                                           const std::optional<std::filesystem::path>& tokenFile) {
    using Kind = LoadError::Kind;
    // An empty variable counts as unset, so it does not clash with a token file.
    const bool fromEnvironment = environmentValue != nullptr && *environmentValue != '\0';
    if (fromEnvironment && tokenFile) {
        return Unexpected(
            LoadError{Kind::Failed, "give the token either in OBL_API_TOKEN or with --token-file, not both"});
    }
    if (!tokenFile && !fromEnvironment) {
        return TokenCheck();
    }
    std::string token(fromEnvironment ? environmentValue : "");
    if (tokenFile) {
        auto read = ReadTokenFile(*tokenFile);
        if (!read) {
            return Unexpected(LoadError{Kind::Failed, std::move(read).error()});
        }
        token = std::move(*read);
    }
    // Counts bytes: 15 are refused, 16 pass. A value from the environment arrives here untrimmed,
    // unlike one from a file.
    if (token.size() < MinLength) {
        return Unexpected(LoadError{Kind::TooShort, "the token must be at least " + std::to_string(MinLength) +
                                                        " characters long, this one has " +
                                                        std::to_string(token.size())});
    }
    TokenCheck check(token);
    // The constructor cannot report a failed hash, so it is caught here; otherwise the server
    // would start and refuse every request.
    if (!check._digest) {
        return Unexpected(LoadError{Kind::Failed, "OpenSSL SHA-256 failed"});
    }
    return check;
}

bool TokenCheck::Allows(std::optional<std::string_view> authorizationHeader) const {
    if (!_required) {
        return true;
    }
    constexpr std::string_view Scheme = "Bearer ";
    // The length test comes first because a string_view need not end in a zero byte, and
    // strncasecmp could read past it.
    if (!authorizationHeader || authorizationHeader->size() < Scheme.size() ||
        strncasecmp(authorizationHeader->data(), Scheme.data(), Scheme.size()) != 0) {
        return false;
    }
    // The rest is taken as it stands: a second space after the scheme changes the digest.
    return Matches(authorizationHeader->substr(Scheme.size()));
}

bool TokenCheck::AllowsBasic(std::optional<std::string_view> authorizationHeader) const {
    if (!_required) {
        return true;
    }
    constexpr std::string_view Scheme = "Basic ";
    // The cap covers the whole header value and keeps the buffer, and the cast to int below,
    // small.
    if (!authorizationHeader || authorizationHeader->size() < Scheme.size() || authorizationHeader->size() > 4096 ||
        strncasecmp(authorizationHeader->data(), Scheme.data(), Scheme.size()) != 0) {
        return false;
    }
    std::string encoded(HttpText::Trim(authorizationHeader->substr(Scheme.size())));
    if (encoded.empty() || encoded.size() % 4 != 0) {
        return false;
    }
    // Every four characters become three bytes: 12 characters need a buffer of 9.
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                        reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    if (length < 0) {
        return false;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(length);
    for (auto it = encoded.rbegin(); it != encoded.rend() && *it == '='; ++it) {
        --size;
    }
    decoded.resize(size);
    // Splits at the first colon, so a password may contain more of them: "a:b:c" offers "b:c".
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const bool matches = Matches(std::string_view(decoded).substr(colon + 1));
    // Must follow the comparison, which reads from this buffer. An ordinary overwrite just before
    // destruction could be optimised away.
    OPENSSL_cleanse(decoded.data(), decoded.size());
    return matches;
}

bool TokenCheck::Matches(std::string_view offered) const {
    // A digest that cannot be made matches nothing: the check fails closed.
    const auto digest = Sha256(offered);
    // Both sides are 32-byte digests, so the compared length is the same whatever was offered.
    return digest && _digest && CRYPTO_memcmp(digest->data(), _digest->data(), _digest->size()) == 0;
}

std::optional<TokenCheck::Digest> TokenCheck::Sha256(std::string_view text) {
    Digest digest{};
    if (SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data()) == nullptr) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace obl::server
