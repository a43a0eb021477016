#pragma once
// The server's listening TCP socket: bound without SO_REUSEPORT, so a port
// that another server holds is refused instead of shared, and with a backlog
// deep enough for a fleet of headsets connecting at once.

#include <memory>
#include <string>

#include "base/Result.h"
#include "server/ListenAddress.h"

namespace obl::server {

class ListenSocket {
public:
    static constexpr int Backlog = 1024;

    /// Binds and listens; fails with "cannot listen on HOST:PORT: <reason>"
    /// (e.g. "address in use").
    static Result<std::unique_ptr<ListenSocket>> Open(const ListenAddress& address);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    int Fd() const { return _fd; }
    int Port() const { return _port; }
    bool IsIpv6() const { return _ipv6; }

    /// Refuses connections from now on (waiting and new ones) while the
    /// descriptor stays open for whoever still polls it.
    void Refuse();

private:
    ListenSocket(int fd, bool ipv6);

    int _fd = -1;
    int _port = 0;
    bool _ipv6 = false;
};

}  // namespace obl::server
