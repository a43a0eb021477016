#pragma once
// One raw client socket to a test server, from a chosen loopback address if
// need be, so tests see exactly what a client sees on the wire.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace obl::server::test {

// One client socket to the server; every read is bounded by a receive
// timeout, so a server that never answers fails the test instead of hanging.
class RawConnection {
public:
    /// `source`: the client's own address, e.g. "127.0.0.2" for a second
    /// client machine on loopback; none for the system's choice.
    explicit RawConnection(int port, const char* source = nullptr)
        : _fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (source != nullptr) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            // A source that cannot be taken leaves the connection unconnected.
            if (::inet_pton(AF_INET, source, &own.sin_addr) != 1 ||
                ::bind(_fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
                _connectError = errno;
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        _connected = ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        _connectError = _connected ? 0 : errno;
    }
    ~RawConnection() { ::close(_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return _connected; }
    int ConnectError() const { return _connectError; }

    bool Send(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::send(_fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    /// Up to `limit` bytes; fewer at the end of the stream. `closed` tells
    /// whether the server ended the stream (rather than the timeout).
    std::string Read(std::size_t limit, bool* closed = nullptr) {
        std::string out;
        char buffer[65536];
        while (out.size() < limit) {
            const ssize_t n = ::recv(_fd, buffer, std::min(sizeof buffer, limit - out.size()), 0);
            if (n <= 0) {
                if (closed != nullptr) {
                    *closed = n == 0 || errno == ECONNRESET;
                }
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    std::string ReadToEnd(bool* closed = nullptr) { return Read(std::size_t{1} << 30, closed); }

private:
    int _fd;
    bool _connected = false;
    int _connectError = 0;
};

}  // namespace obl::server::test
