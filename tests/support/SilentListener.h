#pragma once
// A TCP listener on 127.0.0.1 that never accepts: the kernel completes the
// TCP handshake and queues the connection, and nobody ever speaks. Over
// "https://" that is a TLS handshake that never finishes; over "http://" a
// request that is never answered. Closing the listener resets the queued
// connections.

#include <string>
#include <string_view>

namespace obl::test {

class SilentListener {
public:
    /// Binds a free port and listens; fails the current test when it cannot.
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return _port; }
    /// "https://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string HttpsUrl(std::string_view pathAndQuery = {}) const;

private:
    int _fd = -1;
    int _port = 0;
};

}  // namespace obl::test
