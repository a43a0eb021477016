#include "server/FreshResult.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace obl::server {
namespace {

using Fresh = FreshResult<int, std::string>;

TEST(FreshResultTest, AFailedRunAnswersItsCallerAndTheNextCallRunsAgain) {
    Fresh fresh;
    int runs = 0;
    const auto failed = fresh.Get([&]() -> Result<int, std::string> {
        ++runs;
        return Unexpected(std::string("store away"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "store away");

    const auto built = fresh.Get([&]() -> Result<int, std::string> { return ++runs; });
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(**built, 2);
}

// A run cut short by the standard library (out of memory) must not leave the
// next caller waiting for it for ever.
TEST(FreshResultTest, ARunThatThrowsLetsTheNextCallRun) {
    Fresh fresh;
    EXPECT_THROW((void)fresh.Get([]() -> Result<int, std::string> { throw std::bad_alloc(); }), std::bad_alloc);
    const auto built = fresh.Get([]() -> Result<int, std::string> { return 7; });
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(**built, 7);
}

}  // namespace
}  // namespace obl::server
