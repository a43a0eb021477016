#include "server/ShutdownSignal.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

namespace obl::server {
namespace {

// The handlers, installed; a failure to install them fails the test.
std::unique_ptr<ShutdownSignal> Installed() {
    auto signal = ShutdownSignal::Install();
    EXPECT_TRUE(signal) << (signal ? "" : signal.error());
    return signal ? std::move(*signal) : nullptr;
}

TEST(ShutdownSignal, SigtermAndSigintWakeTheWaiter) {
    const auto signal = Installed();
    ASSERT_TRUE(signal);
    for (const int number : {SIGTERM, SIGINT}) {
        int woken = -1;
        std::thread waiter([&] { woken = signal->Wait(); });
        ASSERT_EQ(std::raise(number), 0);
        waiter.join();
        EXPECT_EQ(woken, number);
    }
}

TEST(ShutdownSignal, CancelWakesWithoutSignal) {
    const auto signal = Installed();
    ASSERT_TRUE(signal);
    std::thread waiter([&] { EXPECT_EQ(signal->Wait(), 0); });
    signal->Cancel();
    waiter.join();
}

// timeout(1) and supervisors send SIGTERM to the process and to its group:
// the second one may arrive after the server has stopped cleanly.
TEST(ShutdownSignalDeathTest, ASecondSignalAfterTheStopDoesNotKillTheProcess) {
    EXPECT_EXIT(
        {
            {
                auto signal = ShutdownSignal::Install();
                if (!signal) {
                    std::_Exit(4);
                }
                std::raise(SIGTERM);
                if ((*signal)->Wait() != SIGTERM) {
                    std::_Exit(3);
                }
            }
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ShutdownSignalDeathTest, WithoutASignalThePreviousHandlersComeBack) {
    EXPECT_EXIT(
        {
            if (!ShutdownSignal::Install()) {
                std::_Exit(4);
            }
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace obl::server
