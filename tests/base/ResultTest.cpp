/*
 * Checks that Result carries either a value or an error, and that OBL_TRY takes the value out or
 * leaves the calling function with the error. Small helpers fail on demand, and a record of the
 * steps reached shows where TwoSteps stopped. The other tests cover a move-only value and a Result
 * without a value.
 */
#include "base/Result.h"

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace obl {
namespace {

Result<int> Parsed(const std::string& text) {
    if (text.empty()) {
        return Unexpected("leer");
    }
    return static_cast<int>(text.size());
}

Result<void> Checked(bool ok) {
    if (!ok) {
        return Unexpected(std::string("nicht geprüft"));
    }
    return {};
}

/// Two steps through OBL_TRY; `reached` records how far it got.
Result<std::string> TwoSteps(const std::string& text, bool ok, std::vector<std::string>& reached) {
    const int n = OBL_TRY(Parsed(text));
    reached.push_back("parsed");
    // With Result<void> the macro stands as a plain statement. For "abc" and false it returns
    // here, so `reached` holds just "parsed".
    OBL_TRY(Checked(ok));
    reached.push_back("checked");
    return std::to_string(n);
}

TEST(Result, TryPassesTheFirstFailureOnUnchangedAndStopsThere) {
    struct Case {
        std::string text;
        bool ok;
        std::string outcome;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {"abc", true, "3", {"parsed", "checked"}},
        {"", true, "error: leer", {}},
        {"abc", false, "error: nicht geprüft", {"parsed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reached;
        auto r = TwoSteps(c.text, c.ok, reached);
        EXPECT_EQ(r ? *r : "error: " + r.error(), c.outcome) << c.text << " " << c.ok;
        EXPECT_EQ(reached, c.reached) << c.text << " " << c.ok;
    }
}

Result<std::unique_ptr<int>> Owned(int v) { return std::make_unique<int>(v); }

Result<int> Unwrapped(int v) {
    // The Result is a temporary of this line, so the pointer must be moved out for the read below
    // to be valid.
    std::unique_ptr<int> p = OBL_TRY(Owned(v));
    return *p + 1;
}

TEST(Result, TryHandsOverAMoveOnlyValueThatOutlivesTheResult) {
    auto r = Unwrapped(41);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 42);
}

TEST(Result, ResultVoidIsSuccessUntilAReasonIsGiven) {
    Result<void> fine;
    EXPECT_TRUE(fine);
    Result<void, std::error_code> failed = Unexpected(std::make_error_code(std::errc::io_error));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::errc::io_error);
}

}  // namespace
}  // namespace obl
