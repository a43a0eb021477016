/*
 * Checks how a Range header is read against a file size, with one table row for each case. Each
 * row goes through RangeRequest::Parse, and the result is compared with the expected kind. The
 * outcomes are a byte range to send, the whole file, or a range that cannot be satisfied. A
 * well-formed range starting at or beyond the end is unsatisfiable, while a header that is not
 * understood falls back to the whole file.
 */
#include "server/RangeRequest.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace obl::server {
namespace {

using Kind = RangeRequest::Kind;

struct RangeCase {
    const char* name;
    const char* header;  // nullptr: no Range header
    std::int64_t size;
    Kind kind;
    // Both ends are zero-based and inclusive, so 10 to 19 means ten bytes and the last byte of a
    // 900 byte file is 899.
    std::int64_t first;
    std::int64_t last;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row; the
// null header needs its own text because streaming a null char pointer is undefined.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << (c.header ? c.header : "(none)") << " size " << c.size; }

class RangeRequestCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeRequestCases, ReadsHeaderAgainstSize) {
    const RangeCase c = GetParam();
    // A null pointer must not reach string_view, whose constructor would measure its length, so a
    // missing header becomes nullopt.
    const auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
    const RangeRequest range = RangeRequest::Parse(header, c.size);
    EXPECT_EQ(range.kind, c.kind) << (c.header ? c.header : "(none)");
    // The ends carry meaning only for a partial range; the zeros in the other rows are not
    // compared.
    if (c.kind == Kind::Partial) {
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}

// A suffix counts back from the end: -100 of 900 bytes starts at 900 - 100 = 800. One longer than
// the file starts at 0, and a last byte past the end is pulled back to 899.
INSTANTIATE_TEST_SUITE_P(
    All, RangeRequestCases,
    ::testing::Values(RangeCase{"NoHeader", nullptr, 900, Kind::Whole, 0, 0},
                      // resume from the first missing byte, as the device asks
                      RangeCase{"FromTheFirstMissingByte", "bytes=400-", 900, Kind::Partial, 400, 899},
                      RangeCase{"FromTheStart", "bytes=0-", 900, Kind::Partial, 0, 899},
                      RangeCase{"FromTheLastByte", "bytes=899-", 900, Kind::Partial, 899, 899},
                      RangeCase{"FromTheEnd", "bytes=900-", 900, Kind::Unsatisfiable, 0, 0},
                      RangeCase{"FromPastTheEnd", "bytes=5000-", 900, Kind::Unsatisfiable, 0, 0},
                      RangeCase{"OfAnEmptyFile", "bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
                      RangeCase{"ClosedRange", "bytes=10-19", 900, Kind::Partial, 10, 19},
                      RangeCase{"OneByte", "bytes=10-10", 900, Kind::Partial, 10, 10},
                      RangeCase{"LastPastTheEnd", "bytes=800-5000", 900, Kind::Partial, 800, 899},
                      RangeCase{"Suffix", "bytes=-100", 900, Kind::Partial, 800, 899},
                      RangeCase{"SuffixLongerThanTheFile", "bytes=-5000", 900, Kind::Partial, 0, 899},
                      RangeCase{"EmptySuffix", "bytes=-0", 900, Kind::Unsatisfiable, 0, 0},
                      RangeCase{"OtherCaseAndTrailingSpace", "Bytes=7-8 ", 900, Kind::Partial, 7, 8},
                      // what is not understood asks for the whole file
                      RangeCase{"Reversed", "bytes=19-10", 900, Kind::Whole, 0, 0},
                      RangeCase{"TwoRanges", "bytes=0-1,5-6", 900, Kind::Whole, 0, 0},
                      RangeCase{"NoNumber", "bytes=abc-", 900, Kind::Whole, 0, 0},
                      RangeCase{"TrailingGarbage", "bytes=1-2x", 900, Kind::Whole, 0, 0},
                      RangeCase{"NumberTooLarge", "bytes=99999999999999999999999-", 900, Kind::Whole, 0, 0},
                      RangeCase{"OtherUnit", "items=0-5", 900, Kind::Whole, 0, 0},
                      RangeCase{"NoRange", "bytes=", 900, Kind::Whole, 0, 0}),
    test::RowName{});

}  // namespace
}  // namespace obl::server
