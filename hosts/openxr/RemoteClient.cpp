#include "hosts/openxr/RemoteClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obl::openxr {

std::optional<std::string> RemoteClient::CheckPortFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    // A connection of an earlier run still closing does not stop the
    // runtime from listening; another listener does, on any address.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    if (bound) {
        return std::nullopt;
    }
    if (error == EADDRINUSE) {
        return "the remote driver's port " + std::to_string(port) +
               " is taken by another program; the runtime could not listen on it";
    }
    return "the remote driver's port " + std::to_string(port) + " cannot be checked: " + std::strerror(error);
}

std::unique_ptr<RemoteClient> RemoteClient::Connect(std::uint16_t port, std::string& why) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = "the runtime's remote driver on 127.0.0.1:" + std::to_string(port) + " refused: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::unique_ptr<RemoteClient>(new RemoteClient(fd));
}

RemoteClient::~RemoteClient() { ::close(_fd); }

std::optional<std::string> RemoteClient::Send(const RemoteState& state) {
    const RemotePacket::Bytes bytes = RemotePacket::Encode(state);
    if (_last == bytes) {
        return std::nullopt;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::string("the runtime's remote driver went away: ") + std::strerror(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    _last = bytes;
    return std::nullopt;
}

}  // namespace obl::openxr
