/*
 * Opens a TCP listening socket for a host and port and owns its descriptor until destruction. Open
 * resolves the host, tries the resulting addresses in turn and wraps the first one that binds and
 * listens. The constructor then asks the kernel for the port, so port 0 ends up as the port
 * actually chosen.
 */
#include "server/ListenSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>

namespace obl::server {

namespace {

std::string Reason(int error) { return error == EADDRINUSE ? "address in use" : std::strerror(error); }

int PortOf(int fd) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return 0;
    }
    if (bound.ss_family == AF_INET6) {
        // The port is stored in network byte order: 8080 is the bytes 1F 90, which ntohs turns
        // back into 8080 on any host.
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

}  // namespace

ListenSocket::ListenSocket(int fd, bool ipv6) : _fd(fd), _port(PortOf(fd)), _ipv6(ipv6) {}

Result<std::unique_ptr<ListenSocket>> ListenSocket::Open(const ListenAddress& address) {
    const std::string where = "cannot listen on " + address.UrlHost() + ":" + std::to_string(address.port) + ": ";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int rc = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        return Unexpected(where + ::gai_strerror(rc));
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, ::freeaddrinfo);
    int firstError = 0;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            firstError = firstError != 0 ? firstError : errno;
            continue;
        }
        // SO_REUSEADDR only lets a restarted server bind while old
        // connections linger in TIME_WAIT; a listening port stays exclusive.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, Backlog) == 0) {
            return std::unique_ptr<ListenSocket>(new ListenSocket(fd, ai->ai_family == AF_INET6));
        }
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) {
            return Unexpected(where + Reason(error));
        }
        firstError = firstError != 0 ? firstError : error;
    }
    return Unexpected(where + Reason(firstError != 0 ? firstError : EADDRNOTAVAIL));
}

ListenSocket::~ListenSocket() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

// Unlike close, shutdown keeps the descriptor number taken, so it cannot be reused for another
// file while someone polls it.
void ListenSocket::Refuse() { ::shutdown(_fd, SHUT_RDWR); }

}  // namespace obl::server
