// The scenario's hand: grab carries a body into a volume through the physics
// step, so the triggers on the way see it come and go; throw lets it go
// with a velocity; press selects a button as a pointer does. And what each
// of them says when the scene does not let it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/Engine.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "hosts/common/LogRecord.h"
#include "hosts/common/Scenario.h"
#include "hosts/common/ScenarioRunner.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/common/SimulatedPicoInput.h"
#include "platform/xr/SimpleInteractable.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl::app {
namespace {

/// Writes down what enters and leaves its trigger, with the frame.
class Zone : public Component {
public:
    // Set after AddComponent, as the component is built without arguments. The handlers use it
    // unchecked, so it must point to the journal before the first physics step.
    std::vector<std::string>* journal = nullptr;
    /// Hides what enters, as a fire takes a stick.
    bool hides = false;

protected:
    // The entry is written before the other object is hidden, so it stands ahead of whatever the
    // hiding sets off.
    void OnTriggerEnter(Collider& other) override {
        journal->push_back("enter " + gameObject().Name() + " " + other.gameObject().Name());
        if (hides) {
            other.gameObject().SetActive(false);
        }
    }
    void OnTriggerExit(Collider& other) override {
        journal->push_back("exit " + gameObject().Name() + " " + other.gameObject().Name());
    }
};

// The members are public because the prepare functions in the refusal table are not members, yet
// change the stick and the button.
class ScenarioHandTest : public test::EngineTest {
public:
    ScenarioHandTest() {
        // Lives until the constructor returns, so the batch spans the building of the whole scene,
        // including the fields set after AddComponent.
        Engine::AwakeBatch batch(engine());
        stick = &Box("Stick1", {0.5f, 0.8f, 0.5f}, {0.3f, 0.04f, 0.04f}, false);
        body = &stick->AddComponent<Rigidbody>();
        // Kinematic, so that the stick hangs where it was placed until a scenario takes it.
        body->isKinematic = true;
        Trigger("Basket", {0.0f, 0.25f, 0.6f}, {0.4f, 0.3f, 0.4f});
        Zone& chimney = Trigger("Fireplace", {-0.6f, 0.4f, 0.7f}, {0.5f, 0.5f, 0.4f});
        // Sits at the centre of the chimney and is smaller, so a stick carried to that centre
        // enters the outer zone first and the fire after it.
        SceneObject& fireComponent = Box("Feuer", {0.0f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.2f}, true, &chimney.gameObject());
        Zone& fire = fireComponent.AddComponent<Zone>();
        fire.journal = &journal;
        fire.hides = true;
        // Plank and Wall have a solid collider but neither a Zone nor a Rigidbody: they can be a
        // target without writing to the journal, and cannot be picked up.
        Box("Plank", {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, false);
        Box("Wall", {2.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, false);
        button = &engine().CreateObject("Quiz1Answer2").AddComponent<xr::SimpleInteractable>();
        presses = button->selectEntered.Subscribe([this] { ++pressed; });
        // Has neither collider nor interactable, for the refusals that need an object without
        // them.
        engine().CreateObject("Label");
    }

    SceneObject& Box(const std::string& name, Vec3 at, Vec3 size, bool trigger, SceneObject* parent = nullptr) {
        SceneObject& object = engine().CreateObject(name, parent);
        object.transform().localPosition = at;
        auto& box = object.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }

    Zone& Trigger(const std::string& name, Vec3 at, Vec3 size) {
        Zone& zone = Box(name, at, size, true).AddComponent<Zone>();
        zone.journal = &journal;
        return zone;
    }

    /// Plays `text` to its end, a frame after each tick; the frames it took.
    int Play(const std::string& text, int maxFrames = 1000) {
        auto parsed = Scenario::Parse(text);
        EXPECT_TRUE(parsed) << test::Failure(parsed).value_or("");
        // Builds a new runner for each text, while the headset, the log and the error stream carry
        // on from before.
        runner.emplace(std::move(*parsed), headset, log, err);
        return Continue(maxFrames);
    }
    // Goes on with the runner that Play made, so Play must come first. A result equal to maxFrames
    // can mean that the scenario was cut off in the middle.
    int Continue(int maxFrames = 1000) {
        int frames = 0;
        // The limit is tested before Tick, so a cut-off run has ticked exactly maxFrames times.
        // Within a frame the scenario acts first, then the headset's state goes to the engine,
        // then Step runs the physics that fires the triggers.
        while (frames < maxFrames && runner->Tick(engine())) {
            headset.Apply(engine());
            Step();
            ++frames;
        }
        return frames;
    }

    std::vector<std::string> journal;
    SceneObject* stick = nullptr;
    Rigidbody* body = nullptr;
    xr::SimpleInteractable* button = nullptr;
    int pressed = 0;
    Subscription presses;
    SimulatedHeadset headset;
    LogRecord log;
    std::ostringstream err;
    // Optional because it can be built only from a parsed text. It is declared after the headset
    // and the streams it is given, so it is destroyed before them.
    std::optional<ScenarioRunner> runner;
};

TEST_F(ScenarioHandTest, GrabCarriesTheStickIntoTheVolumeOverSeveralFramesAndLetsItGoAtRestInside) {
    // Starts from a falling, non-kinematic body to show that the hand takes over its motion and
    // does not give the old velocity back on release.
    body->isKinematic = false;
    body->velocity = {0.0f, -1.0f, 0.0f};
    const int frames = Play("grab Stick1 to Basket\n");
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    // A lower bound on the frames shows that the stick travels there instead of jumping.
    EXPECT_GE(frames, 8);
    // One entry in total: the stick went in once and did not slip out again on release.
    EXPECT_EQ(journal, std::vector<std::string>{"enter Basket Stick1"});
    const Vec3 at = stick->transform().position();
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    EXPECT_NEAR(at.y, 0.25f, 1e-4f);
    EXPECT_NEAR(at.z, 0.6f, 1e-4f);
    // Let go at rest: it stays where the hand put it.
    EXPECT_TRUE(body->isKinematic);
    EXPECT_EQ(body->velocity, Vec3::Zero());
    RunFor(0.5);
    EXPECT_EQ(stick->transform().position(), at);
}

// The second grab starts inside the basket, so its exit is what shows that the carry is seen by
// the triggers on the way out too. The plank adds nothing to the journal.
TEST_F(ScenarioHandTest, GrabOutOfOneZoneIntoAnotherIsSeenLeavingTheFirst) {
    Play("grab Stick1 to Basket\ngrab Stick1 to Plank\n");
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Basket Stick1", "exit Basket Stick1"}));
}

// Being hidden by a zone at the target counts as success, unlike the HiddenOnTheWay refusal, where
// the stick vanishes short of its target. The second scenario line confirms that it is gone.
TEST_F(ScenarioHandTest, GrabEndsWhenWhatTheStickIsCarriedIntoTakesIt) {
    Play("grab Stick1 to Fireplace\nexpect-inactive Stick1\n");
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    // Counted by the outer zone before the fire inside it took the stick.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Fireplace Stick1", "enter Feuer Stick1"}));
}

TEST_F(ScenarioHandTest, APicoUsersRightHandHoldsTheStickWhileCarryingAndOpensInside) {
    headset.Pico().SetInputMode(InputMode::Hands);
    // Stops after three frames, in the middle of a carry that takes at least eight, to look at the
    // hand while it holds the stick.
    Play("grab Stick1 to Basket\n", 3);
    EXPECT_TRUE(headset.Pico().Holding(HandSide::Right));
    EXPECT_EQ(headset.Pico().Position(HandSide::Right), stick->transform().position());
    // Resumes the same scenario and runs it to its end, where the hand opens but stays at the
    // stick.
    Continue();
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_FALSE(headset.Pico().Holding(HandSide::Right));
    EXPECT_EQ(headset.Pico().Position(HandSide::Right), stick->transform().position());
}

TEST_F(ScenarioHandTest, ThrowLetsTheStickGoWithThatVelocityAndGravity) {
    Play("throw Stick1 2 3 0\n");
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    // A kinematic body would ignore both the velocity and gravity, so the throw has to make it
    // dynamic.
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    RunFor(0.5);
    const Vec3 at = stick->transform().position();
    // Nothing slows it sideways: 0.5 + 2 * 0.5 = 1.5. The height comes to about 1.07 and has a
    // wider tolerance, since stepwise integration differs from the exact parabola.
    EXPECT_NEAR(at.x, 0.5f + 2.0f * 0.5f, 0.02f);
    // Rising at 3 m/s less what half a second of gravity takes away.
    EXPECT_NEAR(at.y, 0.8f + 3.0f * 0.5f - 0.5f * 9.81f * 0.25f, 0.1f);
    // Already past the top of its arc: 3 - 9.81 * 0.5 is about -1.9.
    EXPECT_LT(body->velocity.y, 0.0f);
}

TEST_F(ScenarioHandTest, PressSelectsTheButtonOnce) {
    Play("press Quiz1Answer2\n");
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_EQ(pressed, 1);
}

struct Refusal {
    const char* name;
    const char* scenario;
    // A plain function pointer, so the lambdas in the table capture nothing and get the fixture as
    // their argument. Null where the scene as built already causes the refusal.
    void (*prepare)(ScenarioHandTest&);
    // The expected beginning of the error output, starting with the scenario line it refers to.
    const char* error;
};

class ScenarioHandRefusalTest : public ScenarioHandTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ScenarioHandRefusalTest, FailsTheScenarioSayingWhy) {
    if (GetParam().prepare) {
        GetParam().prepare(*this);
    }
    Play(std::string(GetParam().scenario) + "\n");
    EXPECT_EQ(runner->ExitCode(), 1);
    const std::string error = GetParam().error;
    // Compares only as much as the row gives, so the runner may print more after it; output that
    // is too short still fails.
    EXPECT_EQ(err.str().substr(0, error.size()), error) << err.str();
    // Holds for the refused presses above all: a disabled or hidden button must not fire its event
    // before the error is reported.
    EXPECT_EQ(pressed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioHandRefusalTest,
    ::testing::Values(
        Refusal{"UnknownStick", "grab Stick7 to Basket", nullptr,
                "scenario:1: expected an object named \"Stick7\" to take, but no object named \"Stick7\" in scene"},
        Refusal{"NoBody", "grab Wall to Basket", nullptr,
                "scenario:1: expected \"Wall\" to be a body a hand can take, but it has no Rigidbody"},
        Refusal{"HiddenStick", "throw Stick1 0 0 0", [](ScenarioHandTest& t) { t.stick->SetActive(false); },
                "scenario:1: expected \"Stick1\" to be shown so that a hand can take it, but it is hidden"},
        Refusal{"HiddenOnTheWay", "grab Stick1 to Plank",
                [](ScenarioHandTest& t) {
                    // Taken by the basket it starts from.
                    t.engine().FindObject("Basket")->GetComponent<Zone>()->hides = true;
                    // The centre of the basket, so the stick is found inside at the first physics
                    // step and hidden there, while the hand is still on its way to the plank.
                    t.stick->transform().localPosition = {0.0f, 0.25f, 0.6f};
                },
                "scenario:1: expected \"Stick1\" carried into \"Plank\", but it was hidden on the way"},
        Refusal{"TargetWithoutVolume", "grab Stick1 to Label", nullptr,
                "scenario:1: expected \"Label\" to have a volume to carry \"Stick1\" into, but it has no collider"},
        Refusal{"UnknownTarget", "grab Stick1 to Korb", nullptr,
                "scenario:1: expected \"Korb\" to have a volume to carry \"Stick1\" into, but no object named "
                "\"Korb\""},
        Refusal{"NotAButton", "press Label", nullptr,
                "scenario:1: expected \"Label\" to be a button a pointer can press, but it has no "
                "SimpleInteractable"},
        Refusal{"DisabledButton", "press Quiz1Answer2", [](ScenarioHandTest& t) { t.button->SetEnabled(false); },
                "scenario:1: expected \"Quiz1Answer2\" to take the press, but it refused it: its SimpleInteractable "
                "is disabled"},
        Refusal{"HiddenButton", "press Quiz1Answer2",
                [](ScenarioHandTest& t) { t.button->gameObject().SetActive(false); },
                "scenario:1: expected \"Quiz1Answer2\" to take the press, but it refused it: it is hidden"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl::app
