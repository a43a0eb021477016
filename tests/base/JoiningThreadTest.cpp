#include "base/JoiningThread.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace obl {
namespace {

// Work that ends well after the owner lets go of it, so a thread left
// running would be seen unfinished.
auto LateWork(std::atomic<int>& finished) {
    return [&finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished.fetch_add(1);
    };
}

TEST(JoiningThread, TheOwnerWaitsForTheWorkWhenItLetsGo) {
    std::atomic<int> finished{0};
    {
        std::vector<JoiningThread> helpers;
        for (int i = 0; i < 4; ++i) {
            helpers.emplace_back(LateWork(finished));
        }
    }
    EXPECT_EQ(finished.load(), 4);
}

TEST(JoiningThread, TakingANewThreadWaitsForTheOldOneFirst) {
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    JoiningThread thread(LateWork(first));
    thread = JoiningThread(LateWork(second));
    EXPECT_EQ(first.load(), 1);
    thread.Join();
    EXPECT_EQ(second.load(), 1);
    thread.Join();
}

}  // namespace
}  // namespace obl
