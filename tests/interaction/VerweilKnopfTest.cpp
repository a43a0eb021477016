/*
 * Checks a button that is chosen by being aimed at for long enough. Aim is set as a state on the
 * hit surface and lasts until changed; stepping frames then fills or drains the dwell time, and
 * the ring shows it as a share of the full duration. Reaching the end raises the event once and
 * latches the button until it is enabled again. Time runs on the real clock, and exact frame
 * lengths let the tests look at the very frame before firing.
 */
#include "interaction/VerweilKnopf.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using meta::InteractableState;

// Frames of 1/64 s add up exactly in float, so "after 1.5 s" means exactly that.
using test::kExactFrame;

class VerweilKnopfTest : public test::EngineTest {
protected:
    VerweilKnopfTest() {
        // The references are set while the batch is open, so the button finds its surface and ring
        // in place when it wakes at the end of the batch.
        Engine::AwakeBatch batch(engine());
        hit = &buttonObject.AddComponent<meta::RayInteractable>();
        ring = &buttonObject.AddComponent<Image>();
        button = &buttonObject.AddComponent<VerweilKnopf>();
        button->zielTreffer = hit;
        button->ringFortschritt = ring;
        counter = button->Gewaehlt.Subscribe([this](VerweilKnopf& k) {
            EXPECT_EQ(&k, button);
            ++chosen;
        });
    }

    void Aim(bool an) { hit->SetState(an ? InteractableState::Hover : InteractableState::Normal); }

    // Declared first, so it is already capturing while the button is created in the constructor.
    LogCapture log;
    SceneObject& buttonObject = engine().CreateObject("Ja");
    meta::RayInteractable* hit = nullptr;
    Image* ring = nullptr;
    VerweilKnopf* button = nullptr;
    int chosen = 0;
    // Declared last and so destroyed first: the handler uses the other members through this and
    // must be gone before them.
    Subscription counter;
};

TEST_F(VerweilKnopfTest, StartsArmedWithAnEmptyRing) {
    // A leftover fill, so the reset on activation can be seen.
    ring->fillAmount = 0.6f;
    buttonObject.SetActive(false);
    buttonObject.SetActive(true);
    EXPECT_EQ(ring->fillAmount, 0.0f);
    EXPECT_FALSE(button->_gewaehlt);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(VerweilKnopfTest, TwoSecondsOfAimFireExactlyOnce) {
    Aim(true);
    RunFor(2.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 0);
    // 127 of 128 frames: 127/128 is the same as 1 - 0.5/64. The next frame completes the two
    // seconds and fires.
    EXPECT_FLOAT_EQ(ring->fillAmount, 1.0f - 0.5f / 64.0f);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(ring->fillAmount, 1.0f);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(ring->fillAmount, 1.0f);
}

TEST_F(VerweilKnopfTest, LookingAwayDrainsAtTwiceTheSpeed) {
    Aim(true);
    RunFor(1.5, kExactFrame);
    Aim(false);
    RunFor(0.5, kExactFrame);
    // 1.5 s gathered less 2 * 0.5 s drained leaves 0.5 s, a quarter of the two seconds. Firing
    // then takes another 1.5 s.
    EXPECT_FLOAT_EQ(button->_verweilt, 0.5f);
    EXPECT_FLOAT_EQ(ring->fillAmount, 0.25f);
    Aim(true);
    RunFor(1.5 - kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 0);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 1);
}

TEST_F(VerweilKnopfTest, FiredButtonIgnoresAimUntilReEnabled) {
    Aim(true);
    RunFor(2.0, kExactFrame);
    ASSERT_EQ(chosen, 1);
    Aim(false);
    RunFor(1.0, kExactFrame);
    EXPECT_EQ(ring->fillAmount, 1.0f);  // stays full while fired

    // Enabling again clears the latch, the dwell time and the ring together, so a second choice
    // needs the full two seconds.
    button->SetEnabled(false);
    button->SetEnabled(true);
    EXPECT_EQ(ring->fillAmount, 0.0f);
    EXPECT_EQ(button->_verweilt, 0.0f);
    Aim(true);
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(chosen, 2);
}

TEST_F(VerweilKnopfTest, FillsAndFiresWhileTheTimeScaleIsZero) {
    // The dwell time has to follow unscaled time, so that a button can still be chosen while the
    // app is paused.
    engine().SetTimeScale(0.0f);
    Aim(true);
    RunFor(1.0, kExactFrame);
    EXPECT_FLOAT_EQ(ring->fillAmount, 0.5f);
    RunFor(1.0, kExactFrame);
    EXPECT_EQ(chosen, 1);
}

TEST_F(VerweilKnopfTest, DisabledButtonDoesNotAccumulate) {
    Aim(true);
    RunFor(1.0, kExactFrame);
    button->SetEnabled(false);
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(chosen, 0);
    // Disabling stops the count but keeps the second already gathered; it is cleared only on
    // enabling.
    EXPECT_FLOAT_EQ(button->_verweilt, 1.0f);
}

TEST_F(VerweilKnopfTest, SelectStateKeepsFilling) {
    hit->SetState(InteractableState::Select);
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(chosen, 1);
}

TEST_F(VerweilKnopfTest, NonPositiveDurationNeverFires) {
    // A duration of zero must neither fire at once nor be divided by when the ring's share is
    // worked out.
    button->verweildauer = 0.0f;
    Aim(true);
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(ring->fillAmount, 0.0f);
}

TEST_F(VerweilKnopfTest, UnsubscribedHandlerIsNotCalled) {
    counter.Reset();
    Aim(true);
    RunFor(2.0, kExactFrame);
    // The button still fires without a listener; only the handler is not called.
    EXPECT_TRUE(button->_gewaehlt);
    EXPECT_EQ(chosen, 0);
}

// Without the SDK's hit surface the button logs once at creation and still
// reacts through the framework's surface; it needs no ring.
TEST(VerweilKnopfWithoutHitTest, LogsOnceAndReactsThroughTheHoverTarget) {
    test::EngineHarness h;
    // Set up before the button exists, since the message comes when it is created.
    LogCapture log;
    SceneObject& obj = h.engine().CreateObject("Nein");
    xr::HoverTarget* xri = nullptr;
    VerweilKnopf* button = nullptr;
    {
        Engine::AwakeBatch batch(h.engine());
        xri = &obj.AddComponent<xr::HoverTarget>();
        button = &obj.AddComponent<VerweilKnopf>();
        // Only the framework's surface is set. The missing SDK surface is still logged, yet the
        // hover below fills the button.
        button->xriTreffer = xri;
    }
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Verweilknopf „Nein“ hat keine Trefferfläche und reagiert auf nichts."});
    int chosen = 0;
    auto sub = button->Gewaehlt.Subscribe([&](VerweilKnopf&) { ++chosen; });
    xri->BeginHover(1);
    h.RunFor(2.0, kExactFrame);
    EXPECT_EQ(chosen, 1);
    // Being enabled again must not repeat the message, so the count stays at 1.
    obj.SetActive(false);
    obj.SetActive(true);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST(VerweilKnopfWithoutHitTest, WithoutAnySurfaceNeverFills) {
    test::EngineHarness h;
    LogCapture log;
    VerweilKnopf* button = nullptr;
    Image* ring = nullptr;
    {
        Engine::AwakeBatch batch(h.engine());
        SceneObject& obj = h.engine().CreateObject("Leer");
        ring = &obj.AddComponent<Image>();
        button = &obj.AddComponent<VerweilKnopf>();
        button->ringFortschritt = ring;
    }
    // Longer than the two seconds that would fire an aimed button.
    h.RunFor(3.0, kExactFrame);
    EXPECT_FALSE(button->_gewaehlt);
    EXPECT_EQ(ring->fillAmount, 0.0f);
}

}  // namespace
}  // namespace obl
