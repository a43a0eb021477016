/*
 * Checks the XR layer on the desktop: press and release edges of an interaction, the device
 * registry, the default settings, and the per-frame update of a controller. Registry and settings
 * are static, so their tests reset them first and do not depend on test order. The controller
 * tests step the engine frame by frame with a subclass that supplies fixed input and counts its
 * calls.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "platform/xr/InputDevices.h"
#include "platform/xr/XRController.h"
#include "platform/xr/XRSettings.h"
#include "tests/support/EngineFixture.h"

namespace obl::xr {
namespace {

TEST(InteractionStateTest, EdgesLastOneFrameAndResetKeepsTheHold) {
    InteractionState s;
    s.SetFrameState(true, 0.4f);
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.activatedThisFrame);
    EXPECT_FLOAT_EQ(s.value, 0.4f);
    s.ResetFrameDependent();
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.activatedThisFrame);
    // An edge needs a change of active. The reset cleared the edge flag but not the hold, so a
    // second true counts as a continued press even though the value rises from 0.4 to 1.
    s.SetFrameState(true, 1.0f);
    EXPECT_FALSE(s.activatedThisFrame) << "still held";
    s.SetFrameState(false, 0.0f);
    EXPECT_TRUE(s.deactivatedThisFrame);
    EXPECT_FALSE(s.active);
}

TEST(InputDevicesTest, NothingIsConnectedOnTheDesktop) {
    InputDevices::Reset();
    for (const XRNode node : {XRNode::LeftHand, XRNode::RightHand}) {
        const InputDevice d = InputDevices::GetDeviceAtNode(node);
        EXPECT_FALSE(d.isValid());
        EXPECT_FALSE(d.TryGetFeatureValue(CommonUsages::isTracked));
        EXPECT_FALSE(d.TryGetFeatureValue(CommonUsages::devicePosition));
    }
}

TEST(InputDevicesTest, ConnectedDeviceReportsOnlyItsFeatures) {
    InputDevices::Reset();
    InputDeviceState state;
    state.isTracked = true;
    state.devicePosition = Vec3{1, 2, 3};
    state.gripButton = false;
    InputDevices::Connect(XRNode::RightHand, state);
    const InputDevice d = InputDevices::GetDeviceAtNode(XRNode::RightHand);
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.TryGetFeatureValue(CommonUsages::isTracked), true);
    EXPECT_EQ(d.TryGetFeatureValue(CommonUsages::devicePosition), (Vec3{1, 2, 3}));
    // A feature that reads false differs from one the device lacks: gripButton was set and gives a
    // value holding false, while triggerButton was left unset and gives no value at all.
    EXPECT_EQ(d.TryGetFeatureValue(CommonUsages::gripButton), false);
    EXPECT_FALSE(d.TryGetFeatureValue(CommonUsages::triggerButton));
    EXPECT_FALSE(d.TryGetFeatureValue(CommonUsages::deviceRotation));
    EXPECT_FALSE(InputDevices::GetDeviceAtNode(XRNode::LeftHand).isValid());
    // The registry outlives the test, so the connected right hand is removed for whichever test
    // runs next.
    InputDevices::Reset();
}

TEST(XRSettingsTest, DesktopHasNoDeviceLoaded) {
    XRSettings::Reset();
    const XRSettings& s = XRSettings::Current();
    EXPECT_EQ(s.loadedDeviceName, "");
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.eyeTextureWidth, 0);
    EXPECT_EQ(s.eyeTextureHeight, 0);
    EXPECT_EQ(s.eyeTextureResolutionScale, 1.0f);
    EXPECT_EQ(s.renderViewportScale, 1.0f);
}

// A controller that reports a fixed pose and a pressed select each frame.
class FixedController : public XRController {
public:
    InputTrackingState flags = InputTrackingState::All;
    int trackingCalls = 0;
    int inputCalls = 0;
    // Copy of the tracked flag as the input step found it. It can be true in the first frame only
    // if tracking ran before input on the same state.
    bool trackedAtInput = false;

protected:
    void UpdateTrackingInput(XRControllerState& s) override {
        XRController::UpdateTrackingInput(s);
        ++trackingCalls;
        // The flags decide which parts of the pose reach the transform; position and rotation are
        // filled in regardless, so a test can tell an ignored pose from a missing one.
        s.inputTrackingState = flags;
        s.isTracked = true;
        s.position = {0, 1, 2};
        s.rotation = Quat::Euler(0, 90, 0);
    }
    void UpdateInput(XRControllerState& s) override {
        XRController::UpdateInput(s);
        ++inputCalls;
        trackedAtInput = s.isTracked;
        // Clearing the edges must come before the new state is set, or the edge just found would
        // be wiped. In frame one the press sets activatedThisFrame; in frame two it is cleared and
        // the held press does not set it again.
        s.ResetFrameDependentStates();
        s.selectInteractionState.SetFrameState(true, 1.0f);
    }
};

class XRControllerTest : public test::EngineTest {};

TEST_F(XRControllerTest, FrameRunsTrackingThenInputAndMovesTheTransformAsFlagged) {
    auto& c = engine().CreateObject("Hand").AddComponent<FixedController>();
    Step();
    EXPECT_EQ(c.trackingCalls, 1);
    EXPECT_EQ(c.inputCalls, 1);
    EXPECT_TRUE(c.trackedAtInput);
    EXPECT_EQ(c.transform().localPosition, (Vec3{0, 1, 2}));
    EXPECT_TRUE(c.currentControllerState().selectInteractionState.activatedThisFrame);
    Step();
    EXPECT_FALSE(c.currentControllerState().selectInteractionState.activatedThisFrame);
    EXPECT_TRUE(c.currentControllerState().selectInteractionState.active);
    EXPECT_GT(c.currentControllerState().time, 0.0);
}

TEST_F(XRControllerTest, NoTrackingFlagsLeaveTheTransformAlone) {
    auto& c = engine().CreateObject("Hand").AddComponent<FixedController>();
    c.flags = InputTrackingState::None;
    // Differs from both the origin and the reported position (0, 1, 2), so any write to the
    // position would show.
    c.transform().localPosition = {5, 5, 5};
    Step();
    EXPECT_EQ(c.transform().localPosition, (Vec3{5, 5, 5}));
    EXPECT_EQ(c.transform().localRotation, Quat::Identity());
    // With rotation alone flagged, the 90 degree turn must arrive while the position stays at 5,
    // 5, 5, which shows that the two are applied independently.
    c.flags = InputTrackingState::Rotation;
    Step();
    EXPECT_EQ(c.transform().localPosition, (Vec3{5, 5, 5}));
    EXPECT_NE(c.transform().localRotation, Quat::Identity());
}

TEST_F(XRControllerTest, DisabledControllerIsNotUpdated) {
    auto& c = engine().CreateObject("Hand").AddComponent<FixedController>();
    // Disabled before the first step, so a count of zero means the tracking step never ran.
    c.SetEnabled(false);
    Step();
    EXPECT_EQ(c.trackingCalls, 0);
}

}  // namespace
}  // namespace obl::xr
