#pragma once
// The scripted user's line to the test runtime's remote driver: a TCP
// connection to its port on the loopback address, one RemotePacket per
// change. The runtime reads whole packets; a short write is finished
// before the next. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/OwnedFd.h"
#include "base/Result.h"
#include "hosts/openxr/RemotePacket.h"

namespace obl::openxr {

class RemoteClient {
public:
    /// Before the runtime starts: whether another program already listens on
    /// `port`, where the runtime's remote driver would fail to listen and
    /// the poses would go to the other program; fails naming the port when it
    /// does.
    static Result<void> CheckPortFree(std::uint16_t port);
    /// Connects to 127.0.0.1:`port`.
    static Result<std::unique_ptr<RemoteClient>> Connect(std::uint16_t port);

    /// Sends the state unless it is the one last sent; fails when the
    /// runtime's end has gone.
    Result<void> Send(const RemoteState& state);

private:
    explicit RemoteClient(OwnedFd fd) : _fd(std::move(fd)) {}

    OwnedFd _fd;
    std::optional<RemotePacket::Bytes> _last;
};

}  // namespace obl::openxr
