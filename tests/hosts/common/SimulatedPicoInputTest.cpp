// The simulated PICO input on the scenes' own hand set-up: the skeleton it
// lays out gives PicoHandSteuerung the fist and pinch it was asked for, at
// the fist test's thresholds too; controllers and modes reach the component
// as a headset's would; nothing is reported before a scenario picks an input.

#include "hosts/common/SimulatedPicoInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/PicoHandSteuerung.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "hosts/common/HandSkeleton.h"
#include "platform/pico/HandTracking.h"
#include "platform/xr/InputDevices.h"
#include "scenes/PicoHands.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/VecNear.h"

namespace obl::app {
namespace {

using pico::HandJoint;

using test::ExpectNear;

// Drives the simulated PICO input and checks what the real hand component, PicoHandSteuerung,
// makes of it. Each test sets a mode, pose, gesture or button on input and runs Frame, which
// applies the simulation and then steps the engine. Results are read from the joints in the scene,
// the component's interaction state and the captured log. Control, Hand, Selection and Closure
// fetch these for one side. Settings stay in force across frames, so several tests depend on the
// order of their steps.
class SimulatedPicoInputTest : public test::EngineTest {
protected:
    SimulatedPicoInputTest() : hands(Build()) {}

    scenes::PicoHands Build() {
        // The batch lives until the function returns, so the complete hand set-up, including its
        // parent object, is built within its scope.
        Engine::AwakeBatch batch(engine());
        return scenes::BuildPicoHands(engine(), engine().CreateObject("TrackingSpace"));
    }

    /// One frame as `obl run` runs it: the simulation, then the engine.
    void Frame() {
        // The simulation goes first so that the components updated in Step see the new input in
        // the same frame. The other way round, each expectation after a single Frame would read
        // the frame before.
        input.Apply(engine());
        Step();
    }
    PicoHandSteuerung& Control(HandSide side) { return side == HandSide::Left ? hands.links : hands.rechts; }
    pico::HandTracking& Hand(HandSide side) { return *Control(side).hand.Get(); }
    const xr::InteractionState& Selection(HandSide side) {
        return Control(side).currentControllerState().selectInteractionState;
    }
    /// Mean fingertip-to-palm distance over wrist-to-middle-knuckle distance,
    /// measured on the joints as they stand in the scene.
    float Closure(HandSide side) {
        const pico::HandTracking& h = Hand(side);
        const Vec3 palm = h.Joint(HandJoint::Palm)->position();
        float sum = 0.0f;
        // The thumb is left out, so a pinch, which moves the thumb and index finger, changes this
        // mean less than a fist does.
        for (HandJoint tip : {HandJoint::IndexTip, HandJoint::MiddleTip, HandJoint::RingTip, HandJoint::LittleTip}) {
            sum += Distance(h.Joint(tip)->position(), palm);
        }
        const float extent =
            Distance(h.Joint(HandJoint::Wrist)->position(), h.Joint(HandJoint::MiddleProximal)->position());
        // Dividing by the hand's own length gives a ratio free of hand size: 1.5 for an open hand
        // and 0.5 for a full fist, by the values in FistTest.
        return sum / 4.0f / extent;
    }
    std::vector<std::string> InfoPoints() const { return log.Messages(LogLevel::Info); }

    // Members are constructed in the order of declaration, so log and input exist before hands is
    // initialised by Build. Moving hands above them would run the build before the log capture is
    // there.
    LogCapture log;
    SimulatedPicoInput input;
    scenes::PicoHands hands;
};

// Without a chosen input, the active device is the head, neither the left hand node nor the right
// hand is reported, and nothing is tracked. The component still logs its start state once per
// side, with the device as Unknown.
TEST_F(SimulatedPicoInputTest, BeforeAnInputIsPickedTheDesktopHasNoPico) {
    Frame();
    EXPECT_FALSE(pico::PicoSettings::IsHandTrackingEnabled());
    EXPECT_EQ(pico::PicoSettings::GetActiveInputDevice(), pico::ActiveInputDevice::Head);
    EXPECT_FALSE(xr::InputDevices::GetDeviceAtNode(xr::XRNode::LeftHand).isValid());
    EXPECT_FALSE(Hand(HandSide::Right).computed);
    EXPECT_FALSE(Control(HandSide::Right).currentControllerState().isTracked);
    EXPECT_EQ(InfoPoints(), (std::vector<std::string>{"PICO-HAND Links: Controller aktiv, Gerät=Unknown.",
                                                      "PICO-HAND Rechts: Controller aktiv, Gerät=Unknown."}));
}

// Four different states are logged for two sides, which makes eight lines. The second Frame after
// the first switch to hands changes nothing and must add none. Setting model and mode together
// before one Frame gives one line per side, not two.
TEST_F(SimulatedPicoInputTest, EveryModeOrModelSwitchLogsOneLinePerSide) {
    Frame();
    // No model has been set yet, so the lines that follow also pin the default model, PICO4.
    input.SetInputMode(InputMode::Hands);
    Frame();
    Frame();
    input.SetModel(HeadsetModel::Neo3);
    input.SetInputMode(InputMode::Controllers);
    Frame();
    input.SetInputMode(InputMode::Hands);
    Frame();
    const std::vector<std::string> want{
        "PICO-HAND Links: Controller aktiv, Gerät=Unknown.",   "PICO-HAND Rechts: Controller aktiv, Gerät=Unknown.",
        "PICO-HAND Links: Handverfolgung aktiv, Gerät=PICO4.", "PICO-HAND Rechts: Handverfolgung aktiv, Gerät=PICO4.",
        "PICO-HAND Links: Controller aktiv, Gerät=Neo3.",      "PICO-HAND Rechts: Controller aktiv, Gerät=Neo3.",
        "PICO-HAND Links: Handverfolgung aktiv, Gerät=Neo3.",  "PICO-HAND Rechts: Handverfolgung aktiv, Gerät=Neo3."};
    EXPECT_EQ(InfoPoints(), want);
    // The flags show the last state: hand tracking hides the controller model even though Neo3 is
    // still the chosen headset.
    EXPECT_TRUE(hands.links.handmodell.Get()->activeSelf());
    EXPECT_FALSE(hands.links.controllerNeo3.Get()->activeSelf());
}

struct FistCase {
    const char* name;
    HandSide side;
    Vec3 location;
};

// The fixture already derives from GoogleTest's Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FistTest : public SimulatedPicoInputTest, public ::testing::WithParamInterface<FistCase> {};

// The expected ratio is 1.5 minus the strength: 0.6 gives 0.9 and 0.7 gives 0.8. The ratio is
// measured on the joints, apart from the selection, so a failure shows whether the skeleton or the
// component is off.
TEST_P(FistTest, AFistsStrengthSetsTheReachTheHysteresisReads) {
    const HandSide side = GetParam().side;
    input.SetInputMode(InputMode::Hands);
    input.PlaceHand(side, GetParam().location);
    struct Move {
        float strength;
        float ratio;
        bool closed;
    };
    // 0.9 lies between the thresholds and keeps what the hand was; 0.8
    // closes it, 1.0 opens it again.
    const Move sequence[] = {{0.0f, 1.5f, false}, {0.6f, 0.9f, false}, {0.7f, 0.8f, true},
                             {0.6f, 0.9f, true},  {0.5f, 1.0f, false}, {1.0f, 0.5f, true}};
    // The rows build on each other and cannot be reordered. The ratio 0.9 occurs twice: after an
    // open hand it stays unselected, and after a closed one it stays selected.
    for (const Move& s : sequence) {
        input.SetGesture(side, HandGesture::Fist, s.strength);
        Frame();
        const std::string was = "strength " + std::to_string(s.strength);
        EXPECT_NEAR(Closure(side), s.ratio, 1e-5f) << was;
        EXPECT_EQ(Selection(side).active, s.closed) << was;
        // A fist's value is all or nothing: strength 0.6 reports 0 or 1 depending on the state,
        // unlike a pinch, whose value follows its strength.
        EXPECT_FLOAT_EQ(Selection(side).value, s.closed ? 1.0f : 0.0f) << was;
        EXPECT_EQ(Hand(side).pinchStrength, 0.0f) << was << ": a fist is no pinch";
    }
    // Checked after all the gestures, since closing the fingers must not shift the palm from where
    // the hand was placed.
    ExpectNear(Hand(side).Joint(HandJoint::Palm)->position(), GetParam().location, "the palm is at the hand's place");
}

// GoogleTest would number the cases by default; the lambda uses the name field instead, which must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FistTest,
                         ::testing::Values(FistCase{"LeftAtTheStart", HandSide::Left, SimulatedPicoInput::LeftStart},
                                           FistCase{"RightAtTheStart", HandSide::Right, SimulatedPicoInput::RightStart},
                                           FistCase{"RightElsewhere", HandSide::Right, Vec3{0.3f, 1.2f, 0.4f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedPicoInputTest, APinchsStrengthIsTheThumbToIndexDistanceAndSelectsOnceMade) {
    input.SetInputMode(InputMode::Hands);
    struct Case {
        float strength;
        bool made;
    };
    for (const Case f : {Case{0.0f, false}, Case{0.6f, false}, Case{0.9f, true}, Case{1.0f, true}}) {
        input.SetGesture(HandSide::Left, HandGesture::Pinch, f.strength);
        Frame();
        const pico::HandTracking& h = Hand(HandSide::Left);
        const float abstand =
            Distance(h.Joint(HandJoint::ThumbTip)->position(), h.Joint(HandJoint::IndexTip)->position());
        const std::string was = "strength " + std::to_string(f.strength);
        EXPECT_NEAR(abstand, (1.0f - f.strength) * HandSkeleton::PinchReach, 1e-5f) << was;
        EXPECT_NEAR(h.pinchStrength, f.strength, 1e-4f) << was;
        EXPECT_EQ(h.pinching, f.made) << was;
        EXPECT_EQ(Selection(HandSide::Left).active, f.made) << was;
        EXPECT_NEAR(Selection(HandSide::Left).value, f.strength, 1e-4f) << was;
        // The fist test closes at a ratio of 0.8, so a ratio above 1 shows that the selection
        // comes from the pinch and not from a fist.
        EXPECT_GT(Closure(HandSide::Left), 1.0f) << was << ": the other fingers stay open";
    }
}

TEST_F(SimulatedPicoInputTest, TheSkeletonIsAHandAtTheHandsPlace) {
    input.SetInputMode(InputMode::Hands);
    Frame();
    for (const HandSide side : {HandSide::Left, HandSide::Right}) {
        const pico::HandTracking& h = Hand(side);
        // The joints are indexed up to 25 below, so the full count must hold first.
        ASSERT_EQ(h.handJoints.size(), 26u);
        const Vec3 palm = h.Joint(HandJoint::Palm)->position();
        // Starts at 1 because joint 0 is the palm itself, whose distance of zero would fail the
        // lower bound. The bounds catch joints left at the palm or thrown far from the hand.
        for (int i = 1; i < 26; ++i) {
            const float d = Distance(h.Joint(i)->position(), palm);
            EXPECT_GT(d, 0.01f) << "joint " << i;
            EXPECT_LT(d, 0.16f) << "joint " << i;
        }
        // Palm down, fingers ahead: a left hand's thumb is on its right.
        const float thumbSide = h.Joint(HandJoint::ThumbTip)->position().x - palm.x;
        // One comparison covers both sides: the thumb's offset must be positive for the left hand
        // and not positive for the right.
        EXPECT_EQ(thumbSide > 0, side == HandSide::Left);
        EXPECT_GT(h.Joint(HandJoint::MiddleTip)->position().z, h.Joint(HandJoint::MiddleProximal)->position().z);
        EXPECT_TRUE(h.aimRayValid);
        // The pointer is compared by its local position and the fingertip point by its world
        // position, the same space as the joint.
        ExpectNear(Control(side).zeigepunkt.Get()->localPosition, h.aimRayPose.position, "pointer on the aim ray");
        ExpectNear(Control(side).tippPunkt.Get()->position(), h.Joint(HandJoint::IndexTip)->position(),
                   "fingertip point on the index tip");
    }
}

// Trigger and grip each select by themselves, and the component's points and models follow the
// controller. The left side gets no button and must stay unselected, which shows that the sides
// are kept apart.
TEST_F(SimulatedPicoInputTest, ControllersReportTheirPoseAndButtonsAndShowTheirModel) {
    input.SetInputMode(InputMode::Controllers);
    input.SetModel(HeadsetModel::Neo3);
    input.PlaceController(HandSide::Right, {0.25f, 1.0f, 0.5f});
    input.SetButton(HandSide::Right, ControllerButton::Trigger, true);
    Frame();
    PicoHandSteuerung& rechts = Control(HandSide::Right);
    EXPECT_TRUE(rechts.currentControllerState().isTracked);
    ExpectNear(rechts.greifpunkt.Get()->position(), {0.25f, 1.0f, 0.5f}, "grab point on the controller");
    ExpectNear(rechts.tippPunkt.Get()->position(), {0.25f, 1.0f, 0.55f}, "fingertip 5 cm ahead");
    EXPECT_TRUE(rechts.controllerNeo3.Get()->activeSelf());
    EXPECT_FALSE(rechts.controllerPico4.Get()->activeSelf());
    EXPECT_FALSE(rechts.handmodell.Get()->activeSelf());
    EXPECT_TRUE(Selection(HandSide::Right).active);
    EXPECT_FALSE(Selection(HandSide::Left).active);
    // In controller mode no hand is reported, so the selection above cannot stem from a gesture.
    EXPECT_FALSE(Hand(HandSide::Right).computed);

    input.SetButton(HandSide::Right, ControllerButton::Trigger, false);
    // The grip goes down in the same frame as the trigger comes up, so the selection holds without
    // a gap. It ends once both are up.
    input.SetButton(HandSide::Right, ControllerButton::Grip, true);
    Frame();
    EXPECT_TRUE(Selection(HandSide::Right).active);
    input.SetButton(HandSide::Right, ControllerButton::Grip, false);
    Frame();
    EXPECT_FALSE(Selection(HandSide::Right).active);
}

// With 20 of the 26 joints the hand model stays visible and a full pinch still selects, but the
// grab point sits exactly at the hand's place. Going back to 26 joints moves it forward again.
TEST_F(SimulatedPicoInputTest, WithFewerJointsThePointsFollowTheTrackedHandAndTheFistStillSelects) {
    input.SetInputMode(InputMode::Hands);
    input.PlaceHand(HandSide::Right, {0.25f, 1.25f, 0.5f});
    input.SetJointCount(HandSide::Right, 20);
    input.SetGesture(HandSide::Right, HandGesture::Pinch, 1.0f);
    Frame();
    PicoHandSteuerung& rechts = Control(HandSide::Right);
    EXPECT_EQ(Hand(HandSide::Right).handJoints.size(), 20u);
    EXPECT_TRUE(rechts.handmodell.Get()->activeSelf());
    ExpectNear(rechts.greifpunkt.Get()->position(), {0.25f, 1.25f, 0.5f}, "grab point on the hand node's device");
    EXPECT_TRUE(Selection(HandSide::Right).active);

    input.SetJointCount(HandSide::Right, 26);
    input.SetGesture(HandSide::Right, HandGesture::Open, 0.0f);
    Frame();
    EXPECT_EQ(Hand(HandSide::Right).handJoints.size(), 26u);
    // From the joints again: part of the way from the palm to the fingertips.
    EXPECT_GT(rechts.greifpunkt.Get()->position().z, 0.55f);
    // The gesture was set to open along with the joint count, so the earlier pinch must not linger
    // once the joints are complete.
    EXPECT_FALSE(Selection(HandSide::Right).active);
}

// Holding or leaving a button for a second frame, and the lone Apply at the end, change nothing
// and must add no line. One press and one release therefore give two lines.
TEST_F(SimulatedPicoInputTest, EachChangeOfWhatTheFrameworkGetsIsLoggedOnce) {
    input.SetInputMode(InputMode::Controllers);
    input.PlaceController(HandSide::Left, {-0.25f, 1.0f, 0.5f});
    Frame();
    input.SetButton(HandSide::Left, ControllerButton::Grip, true);
    Frame();
    Frame();
    input.SetButton(HandSide::Left, ControllerButton::Grip, false);
    Frame();
    Frame();
    input.Apply(engine());
    const std::vector<std::string> infoPoints = InfoPoints();
    // Skips the two mode lines, one per side, that the first Frame logs. What remains shows that
    // placing the controller is not logged by itself; its position appears within the select
    // lines.
    const std::vector<std::string> track(infoPoints.begin() + 2, infoPoints.end());
    EXPECT_EQ(track, (std::vector<std::string>{"obl: PICO Links: select down, value 1.00, grab point -0.25 1.00 0.50",
                                               "obl: PICO Links: select up, value 0.00, grab point -0.25 1.00 0.50"}));
}

// A caller can move and hold a side without knowing the mode. Both rounds run on the same fixture,
// so the second also checks that hands work after controllers were used and released.
TEST_F(SimulatedPicoInputTest, MoveToAndHoldWorkWhicheverInputIsInUse) {
    for (const InputMode mode : {InputMode::Controllers, InputMode::Hands}) {
        // Comes first in each round, so that the move and hold that follow meet the input being
        // tested.
        input.SetInputMode(mode);
        input.MoveTo(HandSide::Right, {0.125f, 1.0f, 0.5f});
        input.Hold(HandSide::Right, true);
        Frame();
        const char* was = mode == InputMode::Hands ? "hands" : "controllers";
        // Exact equality is possible because 0.125, 1 and 0.5 have exact float values and the
        // position should come back unchanged.
        EXPECT_EQ(input.Position(HandSide::Right), (Vec3{0.125f, 1.0f, 0.5f})) << was;
        EXPECT_TRUE(input.Holding(HandSide::Right)) << was;
        // Holding tells what the simulation was asked for; this tells what reached the component
        // after the frame.
        EXPECT_TRUE(Selection(HandSide::Right).active) << was;
        input.Hold(HandSide::Right, false);
        Frame();
        EXPECT_FALSE(input.Holding(HandSide::Right)) << was;
        EXPECT_FALSE(Selection(HandSide::Right).active) << was;
    }
}

}  // namespace
}  // namespace obl::app
