/*
 * Turns HOST:PORT text into a host and a port number, and classifies or formats that host for the
 * rest of the server. Parse strips the brackets of an IPv6 host and UrlHost puts them back.
 * Nothing is resolved here, so a host name other than "localhost" counts as neither loopback nor
 * wildcard.
 */
#include "server/ListenAddress.h"

#include <arpa/inet.h>
#include <charconv>

namespace obl::server {

Result<ListenAddress> ListenAddress::Parse(std::string_view text) {
    // The last colon splits, so "[::1]:8080" gives "[::1]" and "8080".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return Unexpected("listen address must be HOST:PORT");
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return Unexpected("bad IPv6 listen address");
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return Unexpected("write an IPv6 listen address in brackets, e.g. [::1]:8080");
    }
    int port = -1;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing text such as "80x"; an empty or overflowing port sets ec.
    // Port 0 passes.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
        return Unexpected("listen port must be a number from 0 to 65535");
    }
    return ListenAddress{std::string(host), port};
}

bool ListenAddress::IsLoopback() const {
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool ListenAddress::IsWildcard() const {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return v4.s_addr == htonl(INADDR_ANY);
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_UNSPECIFIED(&v6);
}

std::string ListenAddress::UrlHost() const { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace obl::server
