/*
 * Opens a loopback socket on which the kernel queues connections, since no code here calls accept.
 * The constructor stores the descriptor for the destructor and the port for the URLs.
 */
#include "tests/support/SilentListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obl::test {

SilentListener::SilentListener() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname below reads back which.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(_fd, 16) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ADD_FAILURE() << "listen on 127.0.0.1: " << std::strerror(errno);
        // _port stays 0 here, and the destructor still closes the descriptor.
        return;
    }
    _port = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

std::string SilentListener::HttpsUrl(std::string_view pathAndQuery) const {
    return "https://127.0.0.1:" + std::to_string(_port) + std::string(pathAndQuery);
}

}  // namespace obl::test
