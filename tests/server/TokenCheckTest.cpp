/*
 * Builds token checks from a string or from a file and asks which header values they let through.
 * With no token given the check is off and passes everything; with one, the value has to be the
 * Bearer scheme, one space and the exact token.
 */
#include "server/TokenCheck.h"

#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

TEST(TokenCheck, WithoutTokenEverythingPasses) {
    const TokenCheck check = TokenCheck::Load(nullptr, std::nullopt);
    EXPECT_FALSE(check.Required());
    EXPECT_TRUE(check.Allows(std::nullopt));
    EXPECT_TRUE(check.Allows("Bearer "));
    EXPECT_FALSE(TokenCheck::Load("", std::nullopt).Required());
}

TEST(TokenCheck, AcceptsOnlyTheExactBearerToken) {
    const TokenCheck check = TokenCheck::Load("s3cret-Token", std::nullopt);
    ASSERT_TRUE(check.Required());
    EXPECT_TRUE(check.Allows("Bearer s3cret-Token"));
    EXPECT_TRUE(check.Allows("bearer s3cret-Token"));
    // The entries miss in different ways: letter case of the token, a trailing space, a shortened
    // token, another scheme, no scheme, no space after it. Only the scheme word may vary in case.
    for (const char* wrong : {"", "Bearer ", "Bearer s3cret-token", "Bearer s3cret-Token ", "Bearer s3cret",
                              "Basic s3cret-Token", "s3cret-Token", "Bearers3cret-Token"}) {
        EXPECT_FALSE(check.Allows(std::string_view(wrong))) << wrong;
    }
    EXPECT_FALSE(check.Allows(std::nullopt));
}

TEST(TokenCheck, ReadsATokenFileWithoutItsLineEnd) {
    test::TempFolder temp;
    test::WriteFile(temp.Path() / "token", "from-file\r\n");
    const TokenCheck check = TokenCheck::Load(nullptr, temp.Path() / "token");
    EXPECT_TRUE(check.Allows("Bearer from-file"));

    // Nothing remains once the line end is cut off; that throws instead of switching the check
    // off.
    test::WriteFile(temp.Path() / "empty", "\n");
    EXPECT_THROW(TokenCheck::Load(nullptr, temp.Path() / "empty"), std::runtime_error);
    EXPECT_THROW(TokenCheck::Load(nullptr, temp.Path() / "missing"), std::runtime_error);
    // Both sources at once are refused, although each would be valid alone.
    EXPECT_THROW(TokenCheck::Load("env", temp.Path() / "token"), std::runtime_error);
}

}  // namespace
}  // namespace obl::server
