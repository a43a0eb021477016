#pragma once
// The "--listen HOST:PORT" address ("127.0.0.1:8080", "[::1]:8080",
// "0.0.0.0:443", "localhost:8080").

#include <optional>
#include <string>
#include <string_view>

namespace obl::server {

struct ListenAddress {
    std::string host;  ///< without brackets
    int port = 0;      ///< 0: any free port

    /// None with a reason in `error` for a missing host, a bad port or an
    /// unbracketed IPv6 address.
    static std::optional<ListenAddress> Parse(std::string_view text, std::string& error);

    /// 127.0.0.0/8, ::1 or "localhost": only this machine can connect.
    bool IsLoopback() const;

    /// 0.0.0.0 or ::, every interface.
    bool IsWildcard() const;

    /// The host as written in a URL (IPv6 in brackets).
    std::string UrlHost() const;
};

}  // namespace obl::server
