// The OpenXR host against the test runtime (run by with-xr-runtime.sh): a
// head pose sent to the runtime's remote driver comes back through OpenXR
// onto the camera rig within two frames, and the gaze ray from it hovers
// what the pose points at, as the right controller's aim ray does; a fist of curled fingers comes back as hand
// joints close to the palm.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "engine/BoxCollider.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "hosts/openxr/RemoteClient.h"
#include "hosts/openxr/XrFrameClock.h"
#include "hosts/openxr/XrHeadset.h"
#include "hosts/openxr/XrHost.h"
#include "hosts/openxr/XrRunLoop.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl::openxr {
namespace {

/// The runtime's frame calls, with a frame's views made not valid or a
/// session loss pending told at xrWaitFrame when asked.
class InterposedCalls final : public XrFrameCalls {
public:
    explicit InterposedCalls(std::unique_ptr<XrFrameCalls> runtime) : _runtime(std::move(runtime)) {}

    XrResult WaitFrame(XrFrameState& state) override {
        const XrResult r = _runtime->WaitFrame(state);
        // The runtime's wait has really happened; just its result is replaced, and a real error
        // keeps its own code. XR_SESSION_LOSS_PENDING counts as a success code in OpenXR, so a
        // caller that looks for failures alone would miss it.
        return lossPendingAtWait && XR_SUCCEEDED(r) ? XR_SESSION_LOSS_PENDING : r;
    }
    XrResult BeginFrame() override { return _runtime->BeginFrame(); }
    XrResult LocateViews(const XrViewLocateInfo& info, XrViewState& state, std::array<XrView, 2>& views) override {
        const XrResult r = _runtime->LocateViews(info, state, views);
        if (orientationLost) {
            // Cleared after the runtime has filled in the state. The poses in `views` stay as
            // located, so the flag is the one sign that they must not be used.
            state.viewStateFlags &= ~XrViewStateFlags{XR_VIEW_STATE_ORIENTATION_VALID_BIT};
        }
        return r;
    }
    XrResult EndFrame(const XrFrameEndInfo& info) override {
        // Overwritten at each frame's end, so a test reads the count of the latest frame.
        layersSubmitted = info.layerCount;
        return _runtime->EndFrame(info);
    }

    bool orientationLost = false;
    bool lossPendingAtWait = false;
    uint32_t layersSubmitted = 0;

private:
    std::unique_ptr<XrFrameCalls> _runtime;
};

class XrHostRuntimeTest : public test::EngineTest {
protected:
    // The work is here and not in a constructor because ASSERT needs a function it can return
    // from; after a fatal failure here gtest skips the test body.
    void SetUp() override {
        auto started = XrHost::Create({});
        ASSERT_TRUE(started) << test::Failure(started).value_or("");
        host = std::move(*started);
        const char* port = std::getenv("OBL_XR_REMOTE_PORT");
        auto connected = RemoteClient::Connect(static_cast<std::uint16_t>(std::atoi(port ? port : "4242")));
        ASSERT_TRUE(connected) << test::Failure(connected).value_or("");
        remote = std::move(*connected);
        // Up to FOCUSED, frame by frame, as the app's loop goes.
        for (int i = 0; i < 400 && !host->Focused(); ++i) {
            // Polled on each turn, as session state changes arrive as events. Focus also needs
            // frames: OpenXR moves a session on only once the app takes part in its frame loop.
            ASSERT_FALSE(host->Poll().lost);
            if (host->Running()) {
                Step();
            } else {
                // A session that isn't running has no frame wait to pace the loop, so it sleeps
                // instead; 400 turns then come to at least 4 seconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(host->Focused());
    }

    // Runs one frame without a scene and returns its input and views. False from the host's calls
    // means no failure. A drawable frame still submits its projection layer, which the test of
    // lost orientation counts.
    XrHost::Frame Step() {
        XrHost::Frame frame;
        EXPECT_FALSE(host->BeginFrame(frame));
        EXPECT_FALSE(host->EndFrame(frame, nullptr, Color{}, nullptr));
        return frame;
    }

    /// Frames until the head reads `position`, at most `limit`; limit + 1 when it never did.
    int FramesUntilHeadAt(Vec3 position, int limit, XrHost::Frame& frame) {
        for (int n = 1; n <= limit; ++n) {
            frame = Step();
            // Within a millimetre, since the position makes a round trip through the runtime in
            // floats.
            if (frame.input.head.valid && (frame.input.head.position - position).Magnitude() < 1e-3f) {
                return n;
            }
        }
        // One past the limit, so that a caller's check fails: with a limit of 2, a pose that never
        // arrives gives 3.
        return limit + 1;
    }

    // Puts the wrapper between host and runtime and returns a reference to it. The host owns the
    // wrapper, so the reference is good only while the host keeps it. `WrapFrameCalls` has to run
    // the lambda before it returns, as `made` is dereferenced right after.
    InterposedCalls& Interpose() {
        InterposedCalls* made = nullptr;
        host->WrapFrameCalls([&](std::unique_ptr<XrFrameCalls> runtime) {
            auto calls = std::make_unique<InterposedCalls>(std::move(runtime));
            made = calls.get();
            return calls;
        });
        return *made;
    }

    // Before SetUp: the runtime may report the profiles on the way up.
    LogCapture log;
    std::unique_ptr<XrHost> host;
    std::unique_ptr<RemoteClient> remote;
};

TEST_F(XrHostRuntimeTest, TheProfileTheRuntimeReportsPerHandIsLoggedOnceAndGivesThePicoControllerType) {
    XrHost::Frame frame;
    // Index 1 is the right hand. Profile changes come as events, so each frame is preceded by a
    // poll; after 50 tries the comparison below fails.
    for (int i = 0; i < 50 && host->Profiles()[1].empty(); ++i) {
        ASSERT_FALSE(host->Poll().lost);
        frame = Step();
    }
    // The remote driver's controllers are touch-style ones.
    const std::string touch = "/interaction_profiles/oculus/touch_controller";
    EXPECT_EQ(host->Profiles(), (std::array<std::string, 2>{touch, touch}));
    // The loop above runs no frame when SetUp already brought the profiles, and `frame` would then
    // still be empty.
    frame = Step();
    EXPECT_EQ(frame.input.controllerDevice, pico::ControllerDevice::Unknown);
    // More polled frames, so that a line logged per frame and not per change would show up as
    // extra lines below.
    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(host->Poll().lost);
        Step();
    }
    std::vector<std::string> lines;
    for (const std::string& m : log.Messages(LogLevel::Info)) {
        if (m.find("interaction profile") != std::string::npos) {
            lines.push_back(m);
        }
    }
    // Comparing the whole list checks the order, left before right, and that neither line comes
    // twice.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "obl: the left hand's interaction profile is " + touch + " (PICO controller type Unknown)",
                         "obl: the right hand's interaction profile is " + touch + " (PICO controller type Unknown)"}));
}

TEST_F(XrHostRuntimeTest, AFrameWhoseViewsHaveNoValidOrientationSubmitsNoLayerAndKeepsTheLastViews) {
    InterposedCalls& calls = Interpose();
    RemoteState user;
    user.headPosition = {0.1f, 1.4f, 0.0f};
    ASSERT_TRUE(remote->Send(user));
    // A pose sent may take two frames to arrive, so the first is run and dropped, and the second
    // is the one looked at. The tests below do the same.
    Step();
    const XrHost::Frame good = Step();
    ASSERT_TRUE(good.Draws());
    EXPECT_EQ(calls.layersSubmitted, 1u);

    // Well away from the first pose, so that kept views can be told from newly located ones.
    user.headPosition = {-0.4f, 1.2f, 0.5f};
    ASSERT_TRUE(remote->Send(user));
    calls.orientationLost = true;
    Step();
    const XrHost::Frame lost = Step();
    EXPECT_FALSE(lost.Draws());
    EXPECT_EQ(calls.layersSubmitted, 0u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT((lost.views[i].position - good.views[i].position).Magnitude(), 1e-5f) << "eye " << i;
        EXPECT_EQ(lost.views[i].fov.angleLeft, good.views[i].fov.angleLeft) << "eye " << i;
    }

    calls.orientationLost = false;
    const XrHost::Frame back = Step();
    EXPECT_TRUE(back.Draws());
    EXPECT_EQ(calls.layersSubmitted, 1u);
    // The two head positions differ by (-0.5, -0.2, 0.5), about 0.73 m, so views that are still
    // the old ones fail this clearly.
    EXPECT_GT((back.views[0].position - good.views[0].position).Magnitude(), 0.1f);
}

TEST_F(XrHostRuntimeTest, ASessionLossPendingEndsTheRunWithoutAFailure) {
    InterposedCalls& calls = Interpose();
    XrFrameClock clock;
    XrRunLoop loop(*host, clock, nullptr, std::cerr);
    int frames = 0;
    const std::optional<int> failure = loop.Run(engine(), [&] {
        // False for frames 1 to 3, true from the 4th, so the loss is told at that frame's wait.
        calls.lossPendingAtWait = ++frames > 3;
        // Ends the run at 100 if the loss goes unnoticed; the count checked below would then be
        // wrong.
        return frames < 100;
    });
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(frames, 4) << "the run ends at the frame that told of the loss";
}

TEST_F(XrHostRuntimeTest, AHeadPoseSentReachesTheRigWithinTwoFramesAndTheGazeHitsWhatItPointsAt) {
    auto& rig = engine().CreateObject("Rig").AddComponent<meta::CameraRig>();
    Transform& eye = rig.CreateAnchors();
    RemoteState user;
    user.headPosition = {0.3f, 1.5f, 0.2f};
    user.headRotation = Quat::Euler(-10.0f, 30.0f, 0.0f);  // 30° right, 10° up
    const Vec3 ahead = user.headRotation * Vec3::Forward();
    SceneObject& box = engine().CreateObject("Ziel");
    // Two metres along the line of sight, so the gaze runs through the box's centre. With half a
    // side of 0.1 m, the direction may be off by only about 3° before it misses.
    box.transform().localPosition = user.headPosition + ahead * 2.0f;
    box.AddComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
    auto& target = box.AddComponent<meta::RayInteractable>();

    ASSERT_TRUE(remote->Send(user));
    XrHost::Frame frame;
    EXPECT_LE(FramesUntilHeadAt(user.headPosition, 2, frame), 2);
    // The same headset takes all three poses, so the checks see the target being left and entered
    // again and not just a fresh start.
    openxr::XrHeadset headset;
    headset.Apply(engine(), frame.input);
    EXPECT_LT((eye.position() - user.headPosition).Magnitude(), 1e-3f);
    EXPECT_LT((eye.forward() - ahead).Magnitude(), 1e-3f);
    EXPECT_EQ(headset.Gazed(), &target);

    // Turned away, the gaze leaves it.
    user.headRotation = Quat::Euler(0.0f, -60.0f, 0.0f);
    ASSERT_TRUE(remote->Send(user));
    Step();
    frame = Step();
    headset.Apply(engine(), frame.input);
    EXPECT_EQ(headset.Gazed(), nullptr);
    EXPECT_EQ(target.State(), meta::InteractableState::Normal);

    // The right controller pointed at it: its aim ray hovers it.
    user.right.position = {0.2f, 1.1f, 0.3f};
    user.right.rotation = Quat::LookRotation(box.transform().position() - user.right.position, Vec3::Up());
    ASSERT_TRUE(remote->Send(user));
    Step();
    frame = Step();
    headset.Apply(engine(), frame.input);
    // The head is still turned away, so the hover checked next comes from the controller alone.
    EXPECT_EQ(headset.Gazed(), nullptr);
    EXPECT_EQ(target.State(), meta::InteractableState::Hover);
}

TEST_F(XrHostRuntimeTest, TheLeftControllersAimRayHoversTheXrFrameworksTargetsAndLeavesThem) {
    SceneObject& picture = engine().CreateObject("Bild");
    picture.transform().localPosition = {-0.5f, 1.2f, 1.5f};
    picture.AddComponent<BoxCollider>().size = {0.3f, 0.3f, 0.05f};
    auto& target = picture.AddComponent<xr::HoverTarget>();
    RemoteState user;
    user.left.position = {-0.2f, 1.1f, 0.3f};
    // Turns the controller's forward axis onto the picture's centre, so the aim ray hits it
    // wherever the hand is.
    user.left.rotation = Quat::LookRotation(picture.transform().position() - user.left.position, Vec3::Up());
    ASSERT_TRUE(remote->Send(user));
    Step();
    openxr::XrHeadset headset;
    headset.Apply(engine(), Step().input);
    EXPECT_TRUE(target.IsHovered());

    user.left.rotation = Quat::Euler(90.0f, 0.0f, 0.0f);  // lowered, at the floor
    ASSERT_TRUE(remote->Send(user));
    Step();
    headset.Apply(engine(), Step().input);
    EXPECT_FALSE(target.IsHovered());
}

TEST_F(XrHostRuntimeTest, CurledFingersComeBackAsAFistAndOpenOnesAsAnOpenHand) {
    if (!host->HandTracking()) {
        GTEST_SKIP() << "the runtime has no hand tracking";
    }
    // Sends one hand pose with all fingers curled alike and returns how far the middle fingertip
    // is from the palm, in metres. It uses EXPECT because ASSERT can't return from a lambda that
    // gives back a value.
    auto tipReach = [&](float curl) {
        RemoteState user;
        user.right.handTracking = true;
        user.right.position = {0.2f, 1.1f, 0.3f};
        user.right.curl.fill(curl);
        EXPECT_TRUE(remote->Send(user));
        Step();
        const HandFrame hand = Step().input.hands[1];
        EXPECT_TRUE(hand.active);
        // Middle fingertip to palm.
        return (hand.joints[15].position - hand.joints[0].position).Magnitude();
    };
    const float open = tipReach(0.0f);
    const float fist = tipReach(1.0f);
    // Measured against the open hand, not a fixed length, so the size of the runtime's hand
    // doesn't matter. An open reach of 0.10 m would ask for a fist below 0.06 m.
    EXPECT_LT(fist, open * 0.6f) << "open " << open << " m, fist " << fist << " m";
}

}  // namespace
}  // namespace obl::openxr
