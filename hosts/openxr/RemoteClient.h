#pragma once
// The scripted user's line to the test runtime's remote driver: a TCP
// connection to its port on the loopback address, one RemotePacket per
// change. The runtime reads whole packets; a short write is finished
// before the next. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/openxr/RemotePacket.h"

namespace obl::openxr {

class RemoteClient {
public:
    /// Before the runtime starts: whether another program already listens on
    /// `port`, where the runtime's remote driver would fail to listen and
    /// the poses would go to the other program; the reason when it does.
    static std::optional<std::string> CheckPortFree(std::uint16_t port);
    /// Connects to 127.0.0.1:`port`; the reason when it could not.
    static std::unique_ptr<RemoteClient> Connect(std::uint16_t port, std::string& why);
    ~RemoteClient();
    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    /// Sends the state unless it is the one last sent; the reason when the
    /// runtime's end has gone.
    std::optional<std::string> Send(const RemoteState& state);

private:
    explicit RemoteClient(int fd) : _fd(fd) {}

    int _fd = -1;
    std::optional<RemotePacket::Bytes> _last;
};

}  // namespace obl::openxr
