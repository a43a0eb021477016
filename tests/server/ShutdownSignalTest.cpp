#include "server/ShutdownSignal.h"

#include <gtest/gtest.h>
#include <csignal>
#include <thread>

namespace obl::server {
namespace {

TEST(ShutdownSignal, SigtermAndSigintWakeTheWaiter) {
    ShutdownSignal signal;
    for (const int number : {SIGTERM, SIGINT}) {
        int woken = -1;
        std::thread waiter([&] { woken = signal.Wait(); });
        ASSERT_EQ(std::raise(number), 0);
        waiter.join();
        EXPECT_EQ(woken, number);
    }
}

TEST(ShutdownSignal, CancelWakesWithoutSignal) {
    ShutdownSignal signal;
    std::thread waiter([&] { EXPECT_EQ(signal.Wait(), 0); });
    signal.Cancel();
    waiter.join();
}

}  // namespace
}  // namespace obl::server
