// The preview window on a real X server (ctest runs this program under
// tests/support/with-xvfb.sh): SDL's own event queue carries what a user
// would do in the window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/desktop/HeadViewWindow.h"
#include "hosts/desktop/window/PreviewWindow.h"
#include "platform/meta/RayInteractable.h"
#include "tests/support/EngineFixture.h"

namespace obl::app {
namespace {

using window::PreviewWindow;

struct KeyCase {
    SDL_Keycode sdl;
    Key key;
};

// Shift and F13 stand for SDL keys without a counterpart in the engine, so KeyOf gives Key::None
// for them. The other cases sit at the ends of their ranges: a and z, 0 and 9, F1 and F12.
class KeyOfTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyOfTest, MapsSdlKeysToTheEnginesKeys) { EXPECT_EQ(PreviewWindow::KeyOf(GetParam().sdl), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(Keys, KeyOfTest,
                         ::testing::Values(KeyCase{SDLK_SPACE, Key::Space}, KeyCase{SDLK_RETURN, Key::Return},
                                           KeyCase{SDLK_a, Key::A}, KeyCase{SDLK_z, Key::Z},
                                           KeyCase{SDLK_0, Key::Alpha0}, KeyCase{SDLK_9, Key::Alpha9},
                                           KeyCase{SDLK_F1, Key::F1}, KeyCase{SDLK_F12, Key::F12},
                                           KeyCase{SDLK_LEFT, Key::Left}, KeyCase{SDLK_ESCAPE, Key::Escape},
                                           KeyCase{SDLK_LSHIFT, Key::None}, KeyCase{SDLK_F13, Key::None}));

// A window of 100 x 50 pixels: with the view's 100° across it, a pixel of
// drag is one degree of turn.
class HeadViewWindowTest : public test::EngineTest {
protected:
    // Opens a real window for each test. ASSERT_TRUE leaves SetUp at once on failure, and gtest
    // then skips the test body, so no test runs with a null window.
    void SetUp() override {
        options.viewWidth = 100;
        options.viewHeight = 50;
        std::ostringstream err;
        window = HeadViewWindow::Open(options, err);
        ASSERT_TRUE(window) << err.str();
        // Our window is the one SDL knows.
        for (Uint32 id = 1; id < 64 && !sdlWindow; ++id) {
            // SDL hands out window ids from 1 upwards, and ids not in use give null, so the loop
            // stops at the first window that exists.
            sdlWindow = SDL_GetWindowFromID(id);
        }
        ASSERT_TRUE(sdlWindow);
    }

    // Only queues the event; nothing reacts until BeforeFrame runs. Inside the fixture this
    // method's name hides the enum Key, which is why the tests write obl::Key.
    void Key(SDL_Keycode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(sdlWindow);
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    }
    // Only the relative motion and the held buttons are filled in, not the pointer's position. SDL
    // counts yrel downwards, so a positive dy is a drag towards the bottom of the window.
    void Drag(int dx, int dy, Uint32 buttons = SDL_BUTTON_LMASK) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(sdlWindow);
        e.motion.state = buttons;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    void Close() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdlWindow);
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
    Vec3 Forward() const { return headset.rotation() * Vec3::Forward(); }
    // Degrees from +z towards +x: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90.
    float Yaw() const { return std::atan2(Forward().x, Forward().z) * kRad2Deg; }
    // Positive when looking up. The arcsine needs a forward of unit length, which a pure rotation
    // keeps.
    float Pitch() const { return std::asin(Forward().y) * kRad2Deg; }

    RunOptions options;
    SimulatedHeadset headset;
    // Declared after the headset and the options, so it is destroyed before them.
    std::unique_ptr<HeadViewWindow> window;
    // Borrowed from SDL's own table; the HeadViewWindow above owns the real window, so the tests
    // never destroy this one.
    SDL_Window* sdlWindow = nullptr;
};

TEST_F(HeadViewWindowTest, ADragTurnsTheHeadFromWhereTheScenarioLeftIt) {
    headset.Look(30, 10);
    // Both drags wait in the queue and one BeforeFrame adds them up: yaw 30 + 20 + 5 = 55, pitch
    // 10 + 4 = 14.
    Drag(-20, 0);
    Drag(-5, 4);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    // The picture is held and moved: dragging left shows what is to the right, dragging down what is above.
    EXPECT_NEAR(Yaw(), 55, 0.1);
    EXPECT_NEAR(Pitch(), 14, 0.1);
}

TEST_F(HeadViewWindowTest, MovingTheMouseWithoutAButtonLeavesTheHeadToTheScenario) {
    headset.Look(30, 10);
    // A button mask of 0 is plain pointer movement. At one degree a pixel it would otherwise turn
    // the head by 40 degrees, far beyond the tolerance.
    Drag(40, 40, 0);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    EXPECT_NEAR(Yaw(), 30, 0.01);
    EXPECT_NEAR(Pitch(), 10, 0.01);
}

TEST_F(HeadViewWindowTest, PitchStopsShortOfStraightUpAndDown) {
    // 500 pixels would be 500 degrees of pitch, so only a limit can give the expected value. The
    // second drag starts from the upper limit and is long enough to run past the lower one.
    Drag(0, 500);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    EXPECT_NEAR(Pitch(), HeadViewWindow::MaxPitch, 0.1);
    Drag(0, -1000);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    EXPECT_NEAR(Pitch(), -HeadViewWindow::MaxPitch, 0.1);
}

TEST_F(HeadViewWindowTest, KeysReachTheEnginesInputAtTheNextFrame) {
    Key(SDLK_SPACE, true);
    // A key held down makes SDL send more key-down events marked as repeats; the press must still
    // arrive as one in the next frame.
    Key(SDLK_SPACE, true, true);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    Step();
    EXPECT_TRUE(engine().input().GetKeyDown(obl::Key::Space));
    Key(SDLK_SPACE, false);
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    // BeforeFrame hands the key over, but the engine's input shows it only once a frame has been
    // stepped.
    Step();
    EXPECT_TRUE(engine().input().GetKeyUp(obl::Key::Space));
}

TEST_F(HeadViewWindowTest, ClosingTheWindowEndsTheRun) {
    Close();
    EXPECT_FALSE(window->BeforeFrame(engine(), headset));
}

TEST_F(HeadViewWindowTest, EscapeEndsTheRunAndDoesNotReachTheApp) {
    Key(SDLK_ESCAPE, true);
    EXPECT_FALSE(window->BeforeFrame(engine(), headset));
    // Without this step the key could not show up in the input yet, and the check below would pass
    // for the wrong reason.
    Step();
    EXPECT_FALSE(engine().input().GetKey(obl::Key::Escape));
}

TEST_F(HeadViewWindowTest, PPausesAndResumesTheEnginesTimeAndNeverReachesTheApp) {
    // Press and release are both queued before a single BeforeFrame, so one call toggles the pause
    // once. ASSERT_TRUE in here leaves only the lambda, not the test.
    auto press = [&] {
        Key(SDLK_p, true);
        Key(SDLK_p, false);
        ASSERT_TRUE(window->BeforeFrame(engine(), headset));
        Step();
    };
    // Neither 0 nor 1, and different from the scale set later, so the end of the test can tell
    // which value is restored.
    engine().SetTimeScale(0.75f);
    press();
    EXPECT_TRUE(window->paused());
    EXPECT_EQ(engine().timeScale(), 0.0f);
    EXPECT_FALSE(engine().input().GetKeyDown(obl::Key::P));
    // The app changes its own scale meanwhile (the headset taken off): that comes back.
    engine().SetTimeScale(0.5f);
    // While paused, each BeforeFrame has to take note of a scale the app has set and put the
    // engine back to 0.
    ASSERT_TRUE(window->BeforeFrame(engine(), headset));
    EXPECT_EQ(engine().timeScale(), 0.0f);
    press();
    EXPECT_FALSE(window->paused());
    // The 0.5 set during the pause comes back, not the 0.75 from before it.
    EXPECT_EQ(engine().timeScale(), 0.5f);
}

TEST_F(HeadViewWindowTest, TheHelpLineNamesWhatTheGazeRayHovers) {
    EXPECT_NE(window->HelpLine(headset).find("P: pause"), std::string::npos);
    EXPECT_NE(window->HelpLine(headset).find("gaze: nothing"), std::string::npos);
    SceneObject& button = engine().CreateObject("JaKnopf");
    // With its size of 0.5 the box reaches from 1.35 to 1.85 in height, so a level gaze from about
    // 1.6 meets it.
    button.transform().localPosition = {0.0f, 1.6f, 2.0f};
    button.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.1f};
    button.AddComponent<meta::RayInteractable>();
    headset.Apply(engine());
    EXPECT_NE(window->HelpLine(headset).find("gaze: JaKnopf"), std::string::npos) << window->HelpLine(headset);
}

TEST_F(HeadViewWindowTest, ShowsThePicturesTheRendererFinishes) {
    SceneObject& panel = engine().CreateObject("Panel");
    panel.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
    RectTransform::Of(panel).SetSizeDelta({500, 500});
    panel.transform().localPosition = {0, 1.6f, 1};
    panel.transform().localScale = {0.001f, 0.001f, 0.001f};
    panel.AddComponent<Image>().color = Color{0, 0, 0, 1};
    // A picture may be finished some frames after it was begun, so the loop gives it up to 500
    // turns of 10 ms, about 5 s, and ends as soon as one is shown.
    for (int i = 0; i < 500 && window->shown() == 0; ++i) {
        window->EndOfFrame(engine(), headset);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(window->shown(), 0);
}

}  // namespace
}  // namespace obl::app
