#pragma once
// The "--listen HOST:PORT" address ("127.0.0.1:8080", "[::1]:8080",
// "0.0.0.0:443", "localhost:8080").

#include <string>
#include <string_view>

#include "base/Result.h"

namespace obl::server {

struct ListenAddress {
    std::string host;  ///< without brackets
    int port = 0;      ///< 0: any free port

    /// The address, or why not: a missing host, a bad port or an
    /// unbracketed IPv6 address.
    static Result<ListenAddress> Parse(std::string_view text);

    /// 127.0.0.0/8, ::1 or "localhost": only this machine can connect.
    bool IsLoopback() const;

    /// 0.0.0.0 or ::, every interface.
    bool IsWildcard() const;

    /// The host as written in a URL (IPv6 in brackets).
    std::string UrlHost() const;
};

}  // namespace obl::server
