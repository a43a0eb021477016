#pragma once
// The bearer token every request must carry when the operator configured one.
// Only the token's SHA-256 is kept; requests are compared against it in
// constant time, so neither timing nor a memory dump of the check gives the
// token away.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace obl::server {

class TokenCheck {
public:
    /// Shorter tokens are refused at start: a guess per request must not be
    /// able to find one.
    static constexpr std::size_t MinLength = 16;

    /// Why no token could be loaded: the length rule is the operator's to
    /// keep (a usage error), the rest is a file or a setting that fails.
    struct LoadError {
        enum class Kind { Failed, TooShort };
        Kind kind = Kind::Failed;
        std::string message;
    };

    /// No token configured: every request is allowed.
    TokenCheck() = default;
    /// Requests must carry "Authorization: Bearer <token>". `token` non-empty.
    /// Should its digest fail, no request is allowed.
    explicit TokenCheck(std::string_view token);

    /// The configured token from the environment value of OBL_API_TOKEN (null
    /// or empty: not set) or from a token file (trailing whitespace and line
    /// ends removed). Fails when the file cannot be read, holds no token, or
    /// both sources are given, and with Kind::TooShort for a token of fewer
    /// than MinLength characters.
    static Result<TokenCheck, LoadError> Load(const char* environmentValue,
                                              const std::optional<std::filesystem::path>& tokenFile);

    bool Required() const { return _required; }

    /// True when no token is required or the header value is "Bearer " + token
    /// (scheme case-insensitive).
    bool Allows(std::optional<std::string_view> authorizationHeader) const;

    /// True when no token is required or the header value is HTTP Basic
    /// credentials ("Basic " + base64 of "user:password") whose password is
    /// the token, whatever the user name: how a browser logs in.
    bool AllowsBasic(std::optional<std::string_view> authorizationHeader) const;

private:
    using Digest = std::array<unsigned char, 32>;
    static std::optional<Digest> Sha256(std::string_view text);
    bool Matches(std::string_view offered) const;

    bool _required = false;
    std::optional<Digest> _digest;
};

}  // namespace obl::server
