/*
 * Checks how a token is loaded from an environment value or a file, and which bearer values the
 * resulting check then lets through. Cases that expect a good load go through Loaded, so a refused
 * load shows up as a test failure with its message. Cases that expect a refusal call
 * TokenCheck::Load directly and look at the error.
 */
#include "server/TokenCheck.h"

#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

// The check a load gave; a failed load fails the test.
TokenCheck Loaded(const char* environmentValue, const std::optional<std::filesystem::path>& tokenFile) {
    auto check = TokenCheck::Load(environmentValue, tokenFile);
    if (!check) {
        ADD_FAILURE() << check.error().message;
        // ADD_FAILURE lets the function run on, and a fatal assertion cannot be used where a value
        // is returned, so an unconfigured check stands in.
        return TokenCheck();
    }
    return *check;
}

TEST(TokenCheck, WithoutTokenEverythingPasses) {
    const TokenCheck check = Loaded(nullptr, std::nullopt);
    EXPECT_FALSE(check.Required());
    EXPECT_TRUE(check.Allows(std::nullopt));
    EXPECT_TRUE(check.Allows("Bearer "));
    // An empty environment value counts as no token, not as an empty one.
    EXPECT_FALSE(Loaded("", std::nullopt).Required());
}

TEST(TokenCheck, AcceptsOnlyTheExactBearerToken) {
    const TokenCheck check = Loaded("s3cret-Token-2027", std::nullopt);
    ASSERT_TRUE(check.Required());
    EXPECT_TRUE(check.Allows("Bearer s3cret-Token-2027"));
    // The scheme word matches in either case; the token itself does not, as the lower-case t in
    // the list below shows.
    EXPECT_TRUE(check.Allows("bearer s3cret-Token-2027"));
    for (const char* wrong : {"", "Bearer ", "Bearer s3cret-token-2027", "Bearer s3cret-Token-2027 ", "Bearer s3cret",
                              "Basic s3cret-Token-2027", "s3cret-Token-2027", "Bearers3cret-Token-2027"}) {
        EXPECT_FALSE(check.Allows(std::string_view(wrong))) << wrong;
    }
    EXPECT_FALSE(check.Allows(std::nullopt));
}

TEST(TokenCheck, ReadsATokenFileWithoutItsLineEnd) {
    test::TempFolder temp;
    test::WriteFile(temp.Path() / "token", "from-the-token-file\r\n");
    const TokenCheck check = Loaded(nullptr, temp.Path() / "token");
    EXPECT_TRUE(check.Allows("Bearer from-the-token-file"));

    test::WriteFile(temp.Path() / "empty", "\n");
    EXPECT_FALSE(TokenCheck::Load(nullptr, temp.Path() / "empty"));
    EXPECT_FALSE(TokenCheck::Load(nullptr, temp.Path() / "missing"));
    // Giving both sources is refused, although this token file loads by itself.
    EXPECT_FALSE(TokenCheck::Load("env", temp.Path() / "token"));
}

TEST(TokenCheck, RefusesATokenShorterThanSixteenCharactersNamingTheRule) {
    test::TempFolder temp;
    // Fifteen characters before the line end, one under the limit; the sixteen characters further
    // down just pass.
    test::WriteFile(temp.Path() / "short", "fifteen-chars-x\n");
    for (const auto& load : {TokenCheck::Load("x", std::nullopt), TokenCheck::Load(nullptr, temp.Path() / "short")}) {
        ASSERT_FALSE(load) << "a short token was taken";
        EXPECT_EQ(load.error().kind, TokenCheck::LoadError::Kind::TooShort) << load.error().message;
        EXPECT_NE(load.error().message.find("at least 16 characters"), std::string::npos) << load.error().message;
    }
    EXPECT_TRUE(Loaded("sixteen-chars-xy", std::nullopt).Required());
}

}  // namespace
}  // namespace obl::server
