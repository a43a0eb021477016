/*
 * Raises real signals in the test process and checks what ShutdownSignal reports and leaves
 * behind. Wait returns the signal's number, or 0 after Cancel. The death tests run their block in
 * a child process, since what they check is how that process ends.
 */
#include "server/ShutdownSignal.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace obl::server {
namespace {

TEST(ShutdownSignal, SigtermAndSigintWakeTheWaiter) {
    ShutdownSignal signal;
    for (const int number : {SIGTERM, SIGINT}) {
        int woken = -1;
        std::thread waiter([&] { woken = signal.Wait(); });
        // The waiter may not have reached Wait yet, so a signal raised early must be kept for it.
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

// timeout(1) and supervisors send SIGTERM to the process and to its group:
// the second one may arrive after the server has stopped cleanly.
TEST(ShutdownSignalDeathTest, ASecondSignalAfterTheStopDoesNotKillTheProcess) {
    EXPECT_EXIT(
        {
            {
                ShutdownSignal signal;
                std::raise(SIGTERM);
                if (signal.Wait() != SIGTERM) {
                    // A code other than 0 makes a wrong result of Wait fail the test.
                    std::_Exit(3);
                }
            }
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// No signal arrives while the object lives, so its end restores the default action and SIGTERM
// kills the child. The exit with 0 is reached only if the handler stayed in place.
TEST(ShutdownSignalDeathTest, WithoutASignalThePreviousHandlersComeBack) {
    EXPECT_EXIT(
        {
            { ShutdownSignal signal; }
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace obl::server
