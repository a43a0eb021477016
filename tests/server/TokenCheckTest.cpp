#include "server/TokenCheck.h"

#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

#include <functional>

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
    const TokenCheck check = TokenCheck::Load("s3cret-Token-2027", std::nullopt);
    ASSERT_TRUE(check.Required());
    EXPECT_TRUE(check.Allows("Bearer s3cret-Token-2027"));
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
    const TokenCheck check = TokenCheck::Load(nullptr, temp.Path() / "token");
    EXPECT_TRUE(check.Allows("Bearer from-the-token-file"));

    test::WriteFile(temp.Path() / "empty", "\n");
    EXPECT_THROW(TokenCheck::Load(nullptr, temp.Path() / "empty"), std::runtime_error);
    EXPECT_THROW(TokenCheck::Load(nullptr, temp.Path() / "missing"), std::runtime_error);
    EXPECT_THROW(TokenCheck::Load("env", temp.Path() / "token"), std::runtime_error);
}

TEST(TokenCheck, RefusesATokenShorterThanSixteenCharactersNamingTheRule) {
    test::TempFolder temp;
    test::WriteFile(temp.Path() / "short", "fifteen-chars-x\n");
    for (const auto& load :
         {std::function<TokenCheck()>([] { return TokenCheck::Load("x", std::nullopt); }),
          std::function<TokenCheck()>([&] { return TokenCheck::Load(nullptr, temp.Path() / "short"); })}) {
        try {
            load();
            ADD_FAILURE() << "a short token was taken";
        } catch (const TokenCheck::TooShort& e) {
            EXPECT_NE(std::string(e.what()).find("at least 16 characters"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(TokenCheck::Load("sixteen-chars-xy", std::nullopt).Required());
}

}  // namespace
}  // namespace obl::server
