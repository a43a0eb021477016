// Both hands' input on a simulated PICO headset: hand joints laid out by the
// test, controllers connected at the hand nodes, the system's input mode and
// controller type set through the PICO simulation.

#include "device/PicoHandSteuerung.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "platform/pico/HandTracking.h"
#include "platform/pico/PicoSettings.h"
#include "platform/xr/InputDevices.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/VecNear.h"

namespace obl {
namespace {

using pico::HandJoint;
using Seite = PicoHandSteuerung::Seite;

// Puts a right-hand component in a simulated tracking space and checks what it reports after
// engine steps. The fixture wires a hand, three models and three points to it, and starts with an
// open, computed hand in hand tracking mode. A test then changes joints, simulation state or
// connected devices, calls Step, and reads the result from the controller state, the models, the
// points or the log. Nothing is evaluated until Step runs, so changes must come before it. Fist
// state and the last logged mode carry over from one Step to the next.
constexpr float kHandSize = 0.1f;
// Halfway between the wrist at y = 0 and the middle knuckle at y = 0.1, the two joints whose
// distance makes the hand size.
const Vec3 kPalm{0.0f, 0.05f, 0.0f};

using test::ExpectNear;

/// A tracked controller at `position`, looking ahead, with its two buttons.
xr::InputDeviceState Geraet(Vec3 position, bool grip = false, bool trigger = false) {
    xr::InputDeviceState s;
    s.isTracked = true;
    s.devicePosition = position;
    s.deviceRotation = Quat::Identity();
    s.gripButton = grip;
    s.triggerButton = trigger;
    return s;
}

// Shared scene for the tests below. It stands for the right hand, so devices meant for it go to
// XRNode::RightHand.
class PicoHandTest : public test::EngineTest {
protected:
    PicoHandTest() {
        // Connected devices are kept statically, outside the fixture. Clearing them here and again
        // in the destructor keeps one test's controllers out of the next, and the test of an
        // invalid controller relies on starting with none.
        xr::InputDevices::Reset();
        sim.state().controllerDevice = pico::ControllerDevice::PICO4;
        // The batch stays open until the constructor ends, so the references below are all set and
        // the joints placed before it closes. Objects created here must be wired inside this
        // scope.
        Engine::AwakeBatch batch(engine());
        SceneObject& room = engine().CreateObject("TrackingSpace");
        handObject = &engine().CreateObject("Hand", &room);
        hand = &handObject->AddComponent<pico::HandTracking>();
        hand->CreateJoints();
        // The joints are placed by hand here, so the flag that marks them as usable has to be set
        // by hand too.
        hand->computed = true;
        handModel = &engine().CreateObject("Handmodell", &room);
        pico4Model = &engine().CreateObject("Pico4", &room);
        neo3Model = &engine().CreateObject("Neo3", &room);
        grab = &engine().CreateObject("Greifpunkt", &room).transform();
        tap = &engine().CreateObject("Tipppunkt", &room).transform();
        show = &engine().CreateObject("Zeigepunkt", &room).transform();
        steuerung = &engine().CreateObject("Steuerung").AddComponent<PicoHandSteuerung>();
        steuerung->seite = Seite::Rechts;
        steuerung->hand = *hand;
        steuerung->handmodell = *handModel;
        steuerung->controllerPico4 = *pico4Model;
        steuerung->controllerNeo3 = *neo3Model;
        steuerung->greifpunkt = *grab;
        steuerung->tippPunkt = *tap;
        steuerung->zeigepunkt = *show;
        Hands();
        OpenHand(1.5f);
    }
    ~PicoHandTest() override { xr::InputDevices::Reset(); }

    void Hands() {
        sim.state().handTrackingEnabled = true;
        sim.state().activeInputDevice = pico::ActiveInputDevice::HandTracking;
    }
    // Switches only the active device and its type. Hand tracking stays enabled, so these tests
    // show that the active input device decides the mode and not merely whether tracking is
    // available.
    void Controller(pico::ControllerDevice kind = pico::ControllerDevice::PICO4) {
        sim.state().activeInputDevice = pico::ActiveInputDevice::Controller;
        sim.state().controllerDevice = kind;
    }
    // Needs the joints from CreateJoints. The rotation is always identity, so a test that depends
    // on a joint's rotation must set it directly.
    void Gelenk(HandJoint j, Vec3 p) { hand->Joint(j)->SetPositionAndRotation(p, Quat::Identity()); }
    /// Wrist to middle knuckle 0.1 m; the four fingertips `ratio` hand
    /// sizes from the palm.
    void OpenHand(float ratio) {
        Gelenk(HandJoint::Wrist, {0, 0, 0});
        Gelenk(HandJoint::MiddleProximal, {0, kHandSize, 0});
        Gelenk(HandJoint::Palm, kPalm);
        Gelenk(HandJoint::IndexMetacarpal, {-0.02f, 0.08f, 0});
        Gelenk(HandJoint::LittleMetacarpal, {0.02f, 0.08f, 0});
        for (HandJoint tip : {HandJoint::IndexTip, HandJoint::MiddleTip, HandJoint::RingTip, HandJoint::LittleTip}) {
            Gelenk(tip, kPalm + Vec3{0, 0, ratio * kHandSize});
        }
    }
    const xr::XRControllerState& State() const { return steuerung->currentControllerState(); }
    // Select, activate and UI press must agree, since one gesture or button drives all three. A
    // change that feeds only one of them fails here.
    void ExpectInput(bool pressed, float amount) {
        for (const auto* s :
             {&State().selectInteractionState, &State().activateInteractionState, &State().uiPressInteractionState}) {
            EXPECT_EQ(s->active, pressed);
            EXPECT_FLOAT_EQ(s->value, amount);
        }
    }
    void ExpectModels(bool handVisible, bool pico4, bool neo3) {
        EXPECT_EQ(handModel->activeSelf(), handVisible);
        EXPECT_EQ(pico4Model->activeSelf(), pico4);
        EXPECT_EQ(neo3Model->activeSelf(), neo3);
    }

    // As the first member it exists before the constructor body writes its state, and it outlives
    // the members declared after it.
    pico::ScopedPicoSimulation sim;
    // Captures from before the component is created, so the log tests can compare the whole list
    // of messages and not just search it.
    LogCapture log;
    SceneObject* handObject = nullptr;
    pico::HandTracking* hand = nullptr;
    SceneObject* handModel = nullptr;
    SceneObject* pico4Model = nullptr;
    SceneObject* neo3Model = nullptr;
    Transform* grab = nullptr;
    Transform* tap = nullptr;
    Transform* show = nullptr;
    PicoHandSteuerung* steuerung = nullptr;
};

TEST_F(PicoHandTest, AFistClosesBelowTheLowerThresholdAndOpensOnlyAtTheUpper) {
    struct Move {
        float ratio;
        bool closed;
    };
    // 0.9 lies between the thresholds: it keeps whatever the hand was.
    const std::vector<Move> sequence{{0.9f, false}, {0.8f, true}, {0.9f, true}, {1.0f, false}, {0.9f, false}};
    // The order is the test, because the fist state survives between steps. The first 0.9 meets an
    // open hand and the second a closed one, so the same ratio must give two different answers.
    for (const Move& s : sequence) {
        OpenHand(s.ratio);
        Step();
        EXPECT_EQ(State().selectInteractionState.active, s.closed) << "ratio " << s.ratio;
        ExpectInput(s.closed, s.closed ? 1.0f : 0.0f);
    }
}

TEST_F(PicoHandTest, APinchSelectsWithItsStrengthAFistWithOne) {
    hand->pinching = true;
    hand->pinchStrength = 0.6f;
    Step();
    ExpectInput(true, 0.6f);
    hand->pinching = false;
    // The leftover strength of 0.2 must not leak into the result: once the pinch ends and the fist
    // at ratio 0.5 takes over, the value is 1.
    hand->pinchStrength = 0.2f;
    OpenHand(0.5f);
    Step();
    ExpectInput(true, 1.0f);
}

TEST_F(PicoHandTest, WithFewerThan26JointsThePointsFollowTheControllerAndInputStaysWithTheHand) {
    hand->handJoints.resize(20);
    // The device has neither button pressed, so the 0.7 expected below can only come from the
    // pinch, while the position can only come from the device. The fingertip lies 0.05 m ahead
    // along z: 0.2 + 0.05 = 0.25.
    xr::InputDevices::Connect(xr::XRNode::RightHand, Geraet(Vec3{0.3f, 1.0f, 0.2f}));
    hand->pinching = true;
    hand->pinchStrength = 0.7f;
    Step();
    ExpectModels(true, false, false);
    EXPECT_TRUE(State().isTracked);
    ExpectNear(grab->localPosition, {0.3f, 1.0f, 0.2f}, "grab point");
    ExpectNear(tap->localPosition, {0.3f, 1.0f, 0.25f}, "fingertip 5 cm ahead");
    ExpectInput(true, 0.7f);
}

// The kind is a plain number that the test casts to the enum, so the table can also hold values
// outside the two known controllers.
struct ModelCase {
    const char* name;
    int kind;
    bool neo3;
};

class PicoModelTest : public PicoHandTest, public ::testing::WithParamInterface<ModelCase> {};

// Exactly one controller model shows. 5 selects the Neo3 model; 6 selects the Pico4 model, and so
// do 0 and 7, which makes it the fallback for kinds not recognised.
TEST_P(PicoModelTest, InControllerModeOnlyTheModelOfThisControllerShows) {
    Controller(static_cast<pico::ControllerDevice>(GetParam().kind));
    Step();
    ExpectModels(false, !GetParam().neo3, GetParam().neo3);
}

// The generator turns the name field into the test's suffix, so names must be unique and made of
// characters that gtest accepts.
INSTANTIATE_TEST_SUITE_P(Cases, PicoModelTest,
                         ::testing::Values(ModelCase{"Neo3", 5, true}, ModelCase{"Pico4", 6, false},
                                           ModelCase{"Unknown", 0, false}, ModelCase{"Seven", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ButtonCase {
    const char* name;
    bool grip, trigger, pressed;
};

class PicoButtonsTest : public PicoHandTest, public ::testing::WithParamInterface<ButtonCase> {};

// With no button pressed on the right, the left controller still holds both. The None case
// therefore fails if the component reads the wrong node.
TEST_P(PicoButtonsTest, GripOrTriggerAloneSelectsActivatesAndPressesWithValueOne) {
    Controller();
    xr::InputDevices::Connect(xr::XRNode::RightHand, Geraet(Vec3::Zero(), GetParam().grip, GetParam().trigger));
    // The other hand's buttons belong to the other component.
    xr::InputDevices::Connect(xr::XRNode::LeftHand, Geraet(Vec3::Zero(), true, true));
    Step();
    ExpectInput(GetParam().pressed, GetParam().pressed ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PicoButtonsTest,
                         ::testing::Values(ButtonCase{"Grip", true, false, true},
                                           ButtonCase{"Trigger", false, true, true},
                                           ButtonCase{"None", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The very first step counts as a switch and logs. The repeated steps in the same mode add
// nothing, so five steps leave three lines.
TEST_F(PicoHandTest, EachSwitchBetweenHandsAndControllersLogsOneLine) {
    Step();
    Step();
    Controller();
    Step();
    Step();
    Hands();
    Step();
    EXPECT_EQ(log.Messages(LogLevel::Info),
              (std::vector<std::string>{"PICO-HAND Rechts: Handverfolgung aktiv, Gerät=PICO4.",
                                        "PICO-HAND Rechts: Controller aktiv, Gerät=PICO4.",
                                        "PICO-HAND Rechts: Handverfolgung aktiv, Gerät=PICO4."}));
}

// The simulation still reports hand tracking as active, yet the failing query wins and the Neo3
// model shows. Two steps with the same failure give one warning, so a lasting failure does not
// fill the log.
TEST_F(PicoHandTest, AFailingHandTrackingQueryKeepsTheControllerAndWarnsOnce) {
    sim.state().handTrackingFailure = "Dienst nicht gebunden";
    sim.state().controllerDevice = pico::ControllerDevice::Neo3;
    Step();
    Step();
    ExpectModels(false, false, true);
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{
                  "PICO-HAND Rechts: Handverfolgung nicht abfragbar (PicoError: Dienst nicht gebunden). Es bleibt beim "
                  "Controller."});
}

TEST_F(PicoHandTest, TheGrabPointLiesBetweenPalmAndFingertipsFacingAcrossTheKnuckles) {
    OpenHand(1.5f);
    Step();
    // The point sits 45 % of the way from the palm to the tips: 0.15 * 0.45 = 0.0675 m along z.
    // Forward runs from the index to the little metacarpal, here +x.
    ExpectNear(grab->position(), kPalm + Vec3{0, 0, 1.5f * kHandSize * 0.45f}, "grab point");
    ExpectNear(grab->forward(), {1, 0, 0}, "across the knuckles");
    ExpectNear(grab->up(), {0, 0, 1}, "towards the fingertips");
    ExpectNear(tap->position(), hand->Joint(HandJoint::IndexTip)->position(), "fingertip point");
}

TEST_F(PicoHandTest, KnucklesOnTopOfEachOtherPutTheGrabPointAtThePalm) {
    hand->Joint(HandJoint::Palm)->SetPositionAndRotation(kPalm, Quat::Euler(0, 30, 0));
    // Moves the little metacarpal onto the index one, so the direction across the knuckles has
    // zero length and gives no facing. The point then takes the palm's position and its 30 degree
    // turn instead of the usual offset along z.
    Gelenk(HandJoint::LittleMetacarpal, {-0.02f, 0.08f, 0});
    Step();
    ExpectNear(grab->position(), kPalm, "grab point");
    ExpectNear(grab->forward(), Quat::Euler(0, 30, 0) * Vec3::Forward(), "palm rotation");
}

TEST_F(PicoHandTest, AnInvalidControllerLeavesThePointsAndIsNotTracked) {
    Controller();
    // No device is connected, so these values must survive the step. A fallback to the origin
    // would show at once.
    grab->localPosition = {1, 2, 3};
    Step();
    EXPECT_FALSE(State().isTracked);
    ExpectNear(grab->localPosition, {1, 2, 3}, "grab point kept");
}

}  // namespace
}  // namespace obl
