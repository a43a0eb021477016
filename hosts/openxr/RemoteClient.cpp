/*
 * Tests the port with a trial bind, connects to the driver, then writes encoded packets over that
 * one socket. The order matters: CheckPortFree has to run before the runtime starts, as the
 * runtime's own listener would count as a taken port, and Connect needs that listener to be up.
 * The client remembers the bytes of its last full packet to leave out repeats.
 */
#include "hosts/openxr/RemoteClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obl::openxr {
namespace {

Result<OwnedFd> TcpSocket() {
    OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return Unexpected(std::string("socket: ") + std::strerror(errno));
    }
    return fd;
}

sockaddr_in Address(std::uint16_t port, in_addr_t host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and host arrive in the machine's byte order and are swapped to network order here.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    return address;
}

}  // namespace

Result<void> RemoteClient::CheckPortFree(std::uint16_t port) {
    const OwnedFd fd = OBL_TRY(TcpSocket());
    // A connection of an earlier run still closing does not stop the
    // runtime from listening; another listener does, on any address.
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = Address(port, INADDR_ANY);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return {};
    }
    // Saved at once, since building the message may overwrite errno.
    const int error = errno;
    if (error == EADDRINUSE) {
        return Unexpected("the remote driver's port " + std::to_string(port) +
                          " is taken by another program; the runtime could not listen on it");
    }
    return Unexpected("the remote driver's port " + std::to_string(port) +
                      " cannot be checked: " + std::strerror(error));
}

Result<std::unique_ptr<RemoteClient>> RemoteClient::Connect(std::uint16_t port) {
    OwnedFd fd = OBL_TRY(TcpSocket());
    const sockaddr_in address = Address(port, INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        return Unexpected("the runtime's remote driver on 127.0.0.1:" + std::to_string(port) +
                          " refused: " + std::strerror(error));
    }
    // Packets are small, and without this the system may hold one back until earlier data is
    // acknowledged.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::unique_ptr<RemoteClient>(new RemoteClient(std::move(fd)));
}

Result<void> RemoteClient::Send(const RemoteState& state) {
    const RemotePacket::Bytes bytes = RemotePacket::Encode(state);
    // Compares encoded bytes, so a change to a field the packet does not carry sends nothing. The
    // first call finds no last packet and sends.
    if (_last == bytes) {
        return {};
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error here; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(_fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Unexpected(std::string("the runtime's remote driver went away: ") + std::strerror(errno));
        }
        // If 200 of the 376 bytes went out, the next round sends the other 176 from offset 200.
        sent += static_cast<std::size_t>(n);
    }
    // Set only after the whole packet is out, so a state that failed to send is not taken for
    // sent.
    _last = bytes;
    return {};
}

}  // namespace obl::openxr
