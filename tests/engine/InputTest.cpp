// Key states per frame as a component reads them.

#include "engine/Input.h"

#include <gtest/gtest.h>

namespace obl {
namespace {

// Feeds key reports into an Input and compares held, down and up together after BeginFrame. SetKey
// only records a report; the frame's answers change when BeginFrame runs, and down and up last for
// one frame.
struct State {
    bool held;
    bool down;
    bool up;
    bool operator==(const State&) const = default;
};

State Lies(const Input& in) { return {in.GetKey(Key::Space), in.GetKeyDown(Key::Space), in.GetKeyUp(Key::Space)}; }

TEST(InputTest, AKeyHeldOverFramesGoesDownOnceAndUpOnce) {
    Input in;
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{true, true, false}));
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{true, false, false}));
    in.SetKey(Key::Space, false);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{false, false, true}));
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{false, false, false}));
    EXPECT_FALSE(in.GetKeyDown(Key::Return));
}

// The key is no longer held when the frame begins, yet both edges must appear, so a quick tap is
// not lost.
TEST(InputTest, AKeyPressedAndReleasedBetweenTwoFramesGoesDownAndUpInTheLaterOne) {
    Input in;
    in.SetKey(Key::Space, true);
    in.SetKey(Key::Space, false);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{false, true, true}));
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{false, false, false}));
}

TEST(InputTest, ARepeatedReportOfTheSameStateChangesNothing) {
    Input in;
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    // The key is already held, so this report must not raise a second down.
    in.SetKey(Key::Space, true);
    in.BeginFrame();
    EXPECT_EQ(Lies(in), (State{true, false, false}));
}

}  // namespace
}  // namespace obl
