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

namespace obl {
namespace {

using pico::HandJoint;
using Seite = PicoHandSteuerung::Seite;

// The distance from wrist to middle knuckle in metres. Finger distances are measured as multiples
// of it, so a ratio of 0.9 means 0.09 m from the palm.
constexpr float kHandgroesse = 0.1f;
const Vec3 kHandflaeche{0.0f, 0.05f, 0.0f};

// Compares each axis with a tolerance of a tenth of a millimetre, enough for the rounding of
// quaternion products. The label tells which point failed.
void ExpectNear(Vec3 a, Vec3 b, const char* was) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << was;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << was;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << was;
}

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

// Builds one right-hand component with all its references, starting in hand mode with an open
// hand. A test changes the simulated state, takes a step and reads the component's result.
class PicoHandTest : public test::EngineTest {
protected:
    PicoHandTest() {
        // The device list is static and shared by all tests, so it is emptied before and after
        // each one. A controller left connected would make the untracked case fail.
        xr::InputDevices::Reset();
        sim.state().controllerDevice = pico::ControllerDevice::PICO4;
        // Lives to the end of the constructor, so the component is added and its fields are wired
        // within the same batch.
        Engine::AwakeBatch batch(engine());
        // Everything hangs under this one object, which is never moved, so local and world
        // positions agree. That is why some tests compare the one and some the other.
        SceneObject& raum = engine().CreateObject("TrackingSpace");
        handObjekt = &engine().CreateObject("Hand", &raum);
        hand = &handObjekt->AddComponent<pico::HandTracking>();
        // The joints must exist before OffeneHand runs at the end of the constructor, because
        // Gelenk uses the joint's pointer unchecked.
        hand->CreateJoints();
        hand->computed = true;
        modellHand = &engine().CreateObject("Handmodell", &raum);
        modellPico4 = &engine().CreateObject("Pico4", &raum);
        modellNeo3 = &engine().CreateObject("Neo3", &raum);
        greif = &engine().CreateObject("Greifpunkt", &raum).transform();
        tipp = &engine().CreateObject("Tipppunkt", &raum).transform();
        zeige = &engine().CreateObject("Zeigepunkt", &raum).transform();
        steuerung = &engine().CreateObject("Steuerung").AddComponent<PicoHandSteuerung>();
        steuerung->seite = Seite::Rechts;
        steuerung->hand = *hand;
        steuerung->handmodell = *modellHand;
        steuerung->controllerPico4 = *modellPico4;
        steuerung->controllerNeo3 = *modellNeo3;
        steuerung->greifpunkt = *greif;
        steuerung->tippPunkt = *tipp;
        steuerung->zeigepunkt = *zeige;
        Haende();
        OffeneHand(1.5f);
    }
    ~PicoHandTest() override { xr::InputDevices::Reset(); }

    void Haende() {
        sim.state().handTrackingEnabled = true;
        sim.state().activeInputDevice = pico::ActiveInputDevice::HandTracking;
    }
    void Controller(pico::ControllerDevice typ = pico::ControllerDevice::PICO4) {
        sim.state().activeInputDevice = pico::ActiveInputDevice::Controller;
        sim.state().controllerDevice = typ;
    }
    // Every joint gets the identity rotation, so a direction other than the axes' own can only
    // come from the joint positions.
    void Gelenk(HandJoint j, Vec3 p) { hand->Joint(j)->SetPositionAndRotation(p, Quat::Identity()); }
    /// Wrist to middle knuckle 0.1 m; the four fingertips `verhaeltnis` hand
    /// sizes from the palm.
    void OffeneHand(float verhaeltnis) {
        Gelenk(HandJoint::Wrist, {0, 0, 0});
        Gelenk(HandJoint::MiddleProximal, {0, kHandgroesse, 0});
        Gelenk(HandJoint::Palm, kHandflaeche);
        // Index and little knuckle lie 0.04 m apart along x. This line between them gives the grab
        // point its forward direction.
        Gelenk(HandJoint::IndexMetacarpal, {-0.02f, 0.08f, 0});
        Gelenk(HandJoint::LittleMetacarpal, {0.02f, 0.08f, 0});
        for (HandJoint tip : {HandJoint::IndexTip, HandJoint::MiddleTip, HandJoint::RingTip, HandJoint::LittleTip}) {
            Gelenk(tip, kHandflaeche + Vec3{0, 0, verhaeltnis * kHandgroesse});
        }
    }
    const xr::XRControllerState& Zustand() const { return steuerung->currentControllerState(); }
    // Select, activate and UI press are checked as a group because the component drives all three
    // from the same gesture or button.
    void ExpectEingabe(bool gedrueckt, float wert) {
        for (const auto* s : {&Zustand().selectInteractionState, &Zustand().activateInteractionState,
                              &Zustand().uiPressInteractionState}) {
            EXPECT_EQ(s->active, gedrueckt);
            EXPECT_FLOAT_EQ(s->value, wert);
        }
    }
    void ExpectModelle(bool handSichtbar, bool pico4, bool neo3) {
        EXPECT_EQ(modellHand->activeSelf(), handSichtbar);
        EXPECT_EQ(modellPico4->activeSelf(), pico4);
        EXPECT_EQ(modellNeo3->activeSelf(), neo3);
    }

    pico::ScopedPicoSimulation sim;
    LogCapture log;
    // The pointers do not own anything: the engine holds the objects, and they stay valid while
    // the test keeps them in the scene.
    SceneObject* handObjekt = nullptr;
    pico::HandTracking* hand = nullptr;
    SceneObject* modellHand = nullptr;
    SceneObject* modellPico4 = nullptr;
    SceneObject* modellNeo3 = nullptr;
    Transform* greif = nullptr;
    Transform* tipp = nullptr;
    Transform* zeige = nullptr;
    PicoHandSteuerung* steuerung = nullptr;
};

TEST_F(PicoHandTest, AFistClosesBelowTheLowerThresholdAndOpensOnlyAtTheUpper) {
    struct Schritt {
        float verhaeltnis;
        bool geschlossen;
    };
    // 0.9 lies between the thresholds: it keeps whatever the hand was.
    const std::vector<Schritt> folge{{0.9f, false}, {0.8f, true}, {0.9f, true}, {1.0f, false}, {0.9f, false}};
    for (const Schritt& s : folge) {
        OffeneHand(s.verhaeltnis);
        Step();
        EXPECT_EQ(Zustand().selectInteractionState.active, s.geschlossen) << "ratio " << s.verhaeltnis;
        ExpectEingabe(s.geschlossen, s.geschlossen ? 1.0f : 0.0f);
    }
}

TEST_F(PicoHandTest, APinchSelectsWithItsStrengthAFistWithOne) {
    hand->pinching = true;
    hand->pinchStrength = 0.6f;
    Step();
    ExpectEingabe(true, 0.6f);
    hand->pinching = false;
    // A leftover strength of 0.2 is set on purpose: once the pinch is over, the fist at ratio 0.5
    // has to give the full value 1 and not this one.
    hand->pinchStrength = 0.2f;
    OffeneHand(0.5f);
    Step();
    ExpectEingabe(true, 1.0f);
}

TEST_F(PicoHandTest, WithFewerThan26JointsThePointsFollowTheControllerAndInputStaysWithTheHand) {
    // 20 joints are too few to place the points from the hand, so the positions come from the
    // right controller: z 0.2 plus 5 cm gives 0.25 for the fingertip. The pinch is read separately
    // and still supplies the value 0.7.
    hand->handJoints.resize(20);
    xr::InputDevices::Connect(xr::XRNode::RightHand, Geraet(Vec3{0.3f, 1.0f, 0.2f}));
    hand->pinching = true;
    hand->pinchStrength = 0.7f;
    Step();
    ExpectModelle(true, false, false);
    EXPECT_TRUE(Zustand().isTracked);
    ExpectNear(greif->localPosition, {0.3f, 1.0f, 0.2f}, "grab point");
    ExpectNear(tipp->localPosition, {0.3f, 1.0f, 0.25f}, "fingertip 5 cm ahead");
    ExpectEingabe(true, 0.7f);
}

struct Modellfall {
    const char* name;
    // Held as an int so that the table can carry values without a matching device, which are cast
    // to the enum in the test.
    int typ;
    bool neo3;
};

class PicoModellTest : public PicoHandTest, public ::testing::WithParamInterface<Modellfall> {};

TEST_P(PicoModellTest, InControllerModeOnlyTheModelOfThisControllerShows) {
    Controller(static_cast<pico::ControllerDevice>(GetParam().typ));
    Step();
    ExpectModelle(false, !GetParam().neo3, GetParam().neo3);
}

// Only 5 shows the Neo3 model. 6, the unknown 0 and the higher 7 all end at the Pico4 model, so an
// unfamiliar controller is still visible.
INSTANTIATE_TEST_SUITE_P(Faelle, PicoModellTest,
                         ::testing::Values(Modellfall{"Neo3", 5, true}, Modellfall{"Pico4", 6, false},
                                           Modellfall{"Unbekannt", 0, false}, Modellfall{"Sieben", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Tastenfall {
    const char* name;
    bool grip, trigger, gedrueckt;
};

class PicoTastenTest : public PicoHandTest, public ::testing::WithParamInterface<Tastenfall> {};

TEST_P(PicoTastenTest, GripOrTriggerAloneSelectsActivatesAndPressesWithValueOne) {
    Controller();
    // The left controller has both buttons down in every case. In the case without right-hand
    // buttons the result must still be 0, which proves that the two sides do not mix.
    xr::InputDevices::Connect(xr::XRNode::RightHand, Geraet(Vec3::Zero(), GetParam().grip, GetParam().trigger));
    // The other hand's buttons belong to the other component.
    xr::InputDevices::Connect(xr::XRNode::LeftHand, Geraet(Vec3::Zero(), true, true));
    Step();
    ExpectEingabe(GetParam().gedrueckt, GetParam().gedrueckt ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Faelle, PicoTastenTest,
                         ::testing::Values(Tastenfall{"Griff", true, false, true},
                                           Tastenfall{"Abzug", false, true, true},
                                           Tastenfall{"Keine", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Five frames give three lines: the first frame reports the starting mode, the repeated frames
// stay silent, and each change adds one line.
TEST_F(PicoHandTest, EachSwitchBetweenHandsAndControllersLogsOneLine) {
    Step();
    Step();
    Controller();
    Step();
    Step();
    Haende();
    Step();
    EXPECT_EQ(log.Messages(LogLevel::Info),
              (std::vector<std::string>{"PICO-HAND Rechts: Handverfolgung aktiv, Gerät=PICO4.",
                                        "PICO-HAND Rechts: Controller aktiv, Gerät=PICO4.",
                                        "PICO-HAND Rechts: Handverfolgung aktiv, Gerät=PICO4."}));
}

TEST_F(PicoHandTest, AFailingHandTrackingQueryKeepsTheControllerAndWarnsOnce) {
    // The simulated system still says that hands are active, so falling back to the controller can
    // only come from the failed query. Two frames with one warning show that the failure is not
    // logged each frame.
    sim.state().handTrackingFailure = "Dienst nicht gebunden";
    sim.state().controllerDevice = pico::ControllerDevice::Neo3;
    Step();
    Step();
    ExpectModelle(false, false, true);
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{
                  "PICO-HAND Rechts: Handverfolgung nicht abfragbar (PicoError: Dienst nicht gebunden). Es bleibt beim "
                  "Controller."});
}

TEST_F(PicoHandTest, TheGrabPointLiesBetweenPalmAndFingertipsFacingAcrossTheKnuckles) {
    OffeneHand(1.5f);
    Step();
    // The fingertips are 1.5 × 0.1 = 0.15 m in front of the palm, and 45 % of that is 0.0675 m, so
    // the grab point is expected at (0, 0.05, 0.0675).
    ExpectNear(greif->position(), kHandflaeche + Vec3{0, 0, 1.5f * kHandgroesse * 0.45f}, "grab point");
    ExpectNear(greif->forward(), {1, 0, 0}, "across the knuckles");
    ExpectNear(greif->up(), {0, 0, 1}, "towards the fingertips");
    ExpectNear(tipp->position(), hand->Joint(HandJoint::IndexTip)->position(), "fingertip point");
}

TEST_F(PicoHandTest, KnucklesOnTopOfEachOtherPutTheGrabPointAtThePalm) {
    hand->Joint(HandJoint::Palm)->SetPositionAndRotation(kHandflaeche, Quat::Euler(0, 30, 0));
    // Moves the little knuckle onto the index knuckle, which leaves no direction between them to
    // normalize. Position and rotation then come from the palm, turned by 30 degrees here so that
    // it differs from the identity.
    Gelenk(HandJoint::LittleMetacarpal, {-0.02f, 0.08f, 0});
    Step();
    ExpectNear(greif->position(), kHandflaeche, "grab point");
    ExpectNear(greif->forward(), Quat::Euler(0, 30, 0) * Vec3::Forward(), "palm rotation");
}

TEST_F(PicoHandTest, AnInvalidControllerLeavesThePointsAndIsNotTracked) {
    Controller();
    // No device is connected, so there is no pose to take. The odd position is set before the step
    // to show that the point is left alone and not reset to zero.
    greif->localPosition = {1, 2, 3};
    Step();
    EXPECT_FALSE(Zustand().isTracked);
    ExpectNear(greif->localPosition, {1, 2, 3}, "grab point kept");
}

}  // namespace
}  // namespace obl
