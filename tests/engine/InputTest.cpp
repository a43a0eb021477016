// Key states per frame as a component reads them.

#include "engine/Input.h"

#include <gtest/gtest.h>

namespace obl {
namespace {

// Feeds key reports to an Input and checks the held, down and up states seen in each frame. SetKey
// reports arrive between frames, and BeginFrame turns them into the states that Lies then reads
// together, so one comparison covers all three.
struct Zustand {
    bool gehalten;
    bool runter;
    bool hoch;
    bool operator==(const Zustand&) const = default;
};

Zustand Lies(const Input& in) { return {in.GetKey(Key::Space), in.GetKeyDown(Key::Space), in.GetKeyUp(Key::Space)}; }

TEST(InputTest, AKeyHeldOverFramesGoesDownOnceAndUpOnce) {
    Input in;
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{true, true, false}));
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{true, false, false}));
    in.SetKey(Key::Space, false);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{false, false, true}));
    // The up state lasts for one frame; a further BeginFrame without a new report clears it.
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{false, false, false}));
    EXPECT_FALSE(in.GetKeyDown(Key::Return));
}

TEST(InputTest, AKeyPressedAndReleasedBetweenTwoFramesGoesDownAndUpInTheLaterOne) {
    Input in;
    in.SetKey(Key::Space, true);
    in.SetKey(Key::Space, false);
    in.BeginFrame();
    // The key is no longer held, yet both edges are reported, so a quick tap between frames is not
    // lost.
    EXPECT_EQ(Lies(in), (Zustand{false, true, true}));
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{false, false, false}));
}

TEST(InputTest, ARepeatedReportOfTheSameStateChangesNothing) {
    Input in;
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    // The key is already down, so this report must not raise a second down edge.
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (Zustand{true, false, false}));
}

}  // namespace
}  // namespace obl
