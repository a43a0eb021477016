// The operator's slots.json as the server reads it.

#include "server/SlotsFile.h"

#include <gtest/gtest.h>

#include "tests/support/ResultFailure.h"

namespace obl::server {
namespace {

TEST(SlotsFile, ReadsBothShapesInOrder) {
    // The same two slots, once wrapped in an object under "slots" and once as a bare array, must
    // give equal results.
    for (const char* text :
         {R"({"slots":[{"slot":2,"label":"Tanz","fileName":"b.mp4"},{"slot":1,"fileName":"a.mp4"}]})",
          R"([{"slot":2,"label":"Tanz","fileName":"b.mp4"},{"slot":1,"fileName":"a.mp4"}])"}) {
        const auto slots = SlotsFile::Parse(text);
        ASSERT_TRUE(slots) << test::Failure(slots).value_or("");
        ASSERT_EQ(slots->size(), 2u);
        // Slot 2 stays ahead of slot 1: entries keep the file's order and are not sorted by
        // number.
        EXPECT_EQ((*slots)[0].slot, 2);
        EXPECT_EQ((*slots)[0].label, "Tanz");
        EXPECT_EQ((*slots)[0].fileName, "b.mp4");
        // The second entry has no label, which is allowed and reads as empty.
        EXPECT_EQ((*slots)[1].label, "");
    }
}

TEST(SlotsFile, RejectsWhatCannotBeServed) {
    // Slot numbers start at 1, must be JSON numbers and may not repeat; 3000000000 exceeds a
    // signed 32-bit integer. A file name has to be a plain name, without a directory part.
    for (const char* text :
         {"", "{", "42", R"({"slots":{}})", R"([{"label":"x","fileName":"a.mp4"}])",
          R"([{"slot":0,"fileName":"a.mp4"}])", R"([{"slot":"1","fileName":"a.mp4"}])",
          R"([{"slot":3000000000,"fileName":"a.mp4"}])", R"([{"slot":1,"label":5,"fileName":"a.mp4"}])",
          R"([{"slot":1,"fileName":"../a.mp4"}])", R"([{"slot":1,"fileName":"sub/a.mp4"}])", R"([{"slot":1}])",
          R"([{"slot":1,"fileName":"a.mp4"},{"slot":1,"fileName":"b.mp4"}])"}) {
        const auto slots = SlotsFile::Parse(text);
        ASSERT_FALSE(slots) << text;
        EXPECT_FALSE(slots.error().empty()) << text;
    }
}

}  // namespace
}  // namespace obl::server
