// Which connection gives way when the server is full: the idlest of the
// address holding the most, a connection in the middle of a request last.

#include "server/ConnectionTable.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace obl::server {
namespace {

// A connected socket pair per connection: the table shuts down one end, the
// other end reads the end of the stream.
class Sockets {
public:
    explicit Sockets(int count) {
        for (int i = 0; i < count; ++i) {
            std::array<int, 2> pair{};
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()), 0);
            _pairs.push_back(pair);
        }
    }
    ~Sockets() {
        for (const auto& [a, b] : _pairs) {
            ::close(a);
            ::close(b);
        }
    }
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;

    int Server(int i) const { return _pairs.at(static_cast<std::size_t>(i))[0]; }
    const void* Key(int i) const { return &_pairs.at(static_cast<std::size_t>(i)); }
    /// True when the server side of `i` was shut down.
    bool Ended(int i) const {
        char byte = 0;
        return ::recv(_pairs.at(static_cast<std::size_t>(i))[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    std::vector<std::array<int, 2>> _pairs;
};

TEST(ConnectionTable, TheIdlestConnectionOfTheBiggestAddressGivesWay) {
    Sockets s(6);
    ConnectionTable table(5);
    const auto t0 = ConnectionTable::Clock::time_point{} + std::chrono::hours(1);
    const auto at = [&](int seconds) { return t0 + std::chrono::seconds(seconds); };
    EXPECT_FALSE(table.Open(s.Key(0), "10.0.0.1", s.Server(0), at(0)));  // the good headset, idle longest
    EXPECT_FALSE(table.Open(s.Key(1), "10.0.0.2", s.Server(1), at(1)));  // the hog's oldest, in a request
    EXPECT_FALSE(table.Open(s.Key(2), "10.0.0.2", s.Server(2), at(2)));
    EXPECT_FALSE(table.Open(s.Key(3), "10.0.0.2", s.Server(3), at(3)));
    EXPECT_FALSE(table.Open(s.Key(4), "10.0.0.3", s.Server(4), at(4)));
    table.Busy(s.Key(1));
    table.Busy(s.Key(2));
    table.Idle(s.Key(2), at(10));

    EXPECT_EQ(table.Open(s.Key(5), "10.0.0.4", s.Server(5), at(11)), "10.0.0.2");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.Ended(i), i == 3) << i;
    }
    // The evicted one leaves the counts at once; closing it later changes nothing.
    table.Close(s.Key(3));
    table.Close(s.Key(4));
    EXPECT_FALSE(table.Open(s.Key(4), "10.0.0.3", s.Server(4), at(12)));
}

}  // namespace
}  // namespace obl::server
