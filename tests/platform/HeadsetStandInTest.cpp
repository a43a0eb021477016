/*
 * Checks the desktop substitutes for the Meta and Pico headset interfaces: recentring, mount and
 * focus events, device queries and hand joints. Display service and Pico state are process-wide,
 * so tests replace them through scope objects that put back the previous state. The events are
 * static too, and handlers on them have to be removed by hand. Only the joint test needs a running
 * engine.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/meta/DisplayService.h"
#include "platform/meta/HeadsetEvents.h"
#include "platform/meta/SimulatedDisplayService.h"
#include "platform/pico/AppFocus.h"
#include "platform/pico/HandTracking.h"
#include "platform/pico/PicoError.h"
#include "platform/pico/PicoSettings.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

TEST(DisplayServiceTest, AbsentByDefaultAndRestoredAfterAScope) {
    ASSERT_EQ(meta::DisplayService::Instance(), nullptr);
    {
        meta::ScopedDisplayService outer(std::make_unique<meta::SimulatedDisplayService>());
        {
            // An empty scope hides the outer service instead of letting it show through, so a test
            // can act out a missing service at any depth.
            meta::ScopedDisplayService inner(nullptr);
            EXPECT_EQ(meta::DisplayService::Instance(), nullptr);
        }
        EXPECT_EQ(meta::DisplayService::Instance(), outer.get());
    }
    EXPECT_EQ(meta::DisplayService::Instance(), nullptr);
}

TEST(DisplayServiceTest, SimulatedRecentreRaisesTheEventAtOnceUnlessRefused) {
    meta::SimulatedDisplayService service;
    int raised = 0;
    auto sub = service.poseRecentered.Subscribe([&] { ++raised; });
    EXPECT_TRUE(service.RequestRecenter());
    EXPECT_EQ(raised, 1);
    service.RefuseRequests(true);
    EXPECT_FALSE(service.RequestRecenter());
    EXPECT_EQ(raised, 1);
    // A recentre by the user is no request: it raises the event even while requests are refused,
    // and it is not counted.
    service.SimulateUserRecenter();
    EXPECT_EQ(raised, 2);
    // Both requests count, the granted and the refused one, while the event was raised once by a
    // request and once by the user.
    EXPECT_EQ(service.RecenterRequests(), 2);
}

// Handlers without arguments by (object, member), as the mount handling
// subscribes them to both SDKs.
struct Listener {
    int putOn = 0;
    int takeOff = 0;
    void PutOn() { ++putOn; }
    void TakenOff() { ++takeOff; }
};

TEST(HeadsetNotificationsTest, BothSdksDeliverToMemberHandlers) {
    Listener z;
    // The events outlive this test but z is a local, so the four handlers must be removed before
    // it ends or a later raise would call into a dead object.
    meta::HeadsetEvents::mounted.Subscribe(&z, &Listener::PutOn);
    meta::HeadsetEvents::unmounted.Subscribe(&z, &Listener::TakenOff);
    pico::AppFocus::focusAcquired.Subscribe(&z, &Listener::PutOn);
    pico::AppFocus::focusLost.Subscribe(&z, &Listener::TakenOff);
    meta::HeadsetEvents::RaiseUnmounted();
    pico::AppFocus::RaiseFocusLost();
    meta::HeadsetEvents::RaiseMounted();
    // Unmounted and focus lost each add one to takeOff, whereas mounted alone has been raised for
    // putOn.
    EXPECT_EQ(z.takeOff, 2);
    EXPECT_EQ(z.putOn, 1);
    EXPECT_TRUE(meta::HeadsetEvents::mounted.Unsubscribe(&z, &Listener::PutOn));
    EXPECT_TRUE(meta::HeadsetEvents::unmounted.Unsubscribe(&z, &Listener::TakenOff));
    EXPECT_TRUE(pico::AppFocus::focusAcquired.Unsubscribe(&z, &Listener::PutOn));
    EXPECT_TRUE(pico::AppFocus::focusLost.Unsubscribe(&z, &Listener::TakenOff));
    // Raised after the removal to show that the handler is really gone: putOn stays at 1.
    pico::AppFocus::RaiseFocusAcquired();
    EXPECT_EQ(z.putOn, 1);
}

TEST(PicoSettingsTest, DesktopDefaultIsNoHeadset) {
    pico::ScopedPicoSimulation sim;
    EXPECT_FALSE(pico::PicoSettings::IsHandTrackingEnabled());
    EXPECT_EQ(pico::PicoSettings::GetActiveInputDevice(), pico::ActiveInputDevice::Head);
    EXPECT_EQ(pico::PicoSettings::GetControllerDeviceType(), pico::ControllerDevice::Unknown);
}

TEST(PicoSettingsTest, EachQueryCanBeMadeToThrowAndTheScopeRestores) {
    {
        pico::ScopedPicoSimulation sim;
        sim.state().handTrackingEnabled = true;
        // A text set here makes that one query throw with it as the message; the hand tracking
        // query keeps answering.
        sim.state().controllerDeviceFailure = "service not bound";
        EXPECT_TRUE(pico::PicoSettings::IsHandTrackingEnabled());
        try {
            pico::PicoSettings::GetControllerDeviceType();
            FAIL() << "did not throw";
        } catch (const pico::PicoError& e) {
            EXPECT_STREQ(e.what(), "service not bound");
        }
        sim.state().activeInputFailure = "x";
        EXPECT_THROW(pico::PicoSettings::GetActiveInputDevice(), pico::PicoError);
    }
    // A new query after the scope shows that both the changed value and the set failure were
    // undone.
    EXPECT_FALSE(pico::PicoSettings::IsHandTrackingEnabled());
    EXPECT_NO_THROW(pico::PicoSettings::GetControllerDeviceType());
}

TEST(PicoSettingsTest, DeviceTypesAreNamedAsTheSdkNamesThem) {
    EXPECT_EQ(pico::ToString(pico::ControllerDevice::Neo3), "Neo3");
    EXPECT_EQ(pico::ToString(pico::ControllerDevice::PICO4), "PICO4");
    // A value without a name of its own is printed as its number, so an unknown device type still
    // gives a usable text.
    EXPECT_EQ(pico::ToString(static_cast<pico::ControllerDevice>(7)), "7");
    EXPECT_EQ(static_cast<int>(pico::ActiveInputDevice::HandTracking), 2);
}

class HandTrackingTest : public test::EngineTest {};

TEST_F(HandTrackingTest, JointsReadAbsentBeyondTheListAndOnceDestroyed) {
    auto& hand = engine().CreateObject("Hand").AddComponent<pico::HandTracking>();
    EXPECT_EQ(hand.Joint(pico::HandJoint::Palm), nullptr) << "no joint list yet";
    hand.CreateJoints();
    ASSERT_EQ(hand.handJoints.size(), 26u);
    // The last of 26 joints has index 25, so 26 is the first index beyond the list and must read
    // as null, as must -1.
    EXPECT_EQ(hand.Joint(pico::HandJoint::LittleTip), hand.handJoints[25].Get());
    EXPECT_EQ(hand.Joint(26), nullptr);
    EXPECT_EQ(hand.Joint(-1), nullptr);
    engine().Destroy(hand.Joint(pico::HandJoint::IndexTip)->gameObject());
    // The frame step lets the engine carry out the destruction before the joint is read again.
    Step();
    // Index 10 is the destroyed index tip. Its slot stays in the list and reads as null, so the
    // other joints keep their indices, as 9 shows.
    EXPECT_EQ(hand.Joint(10), nullptr);
    EXPECT_NE(hand.Joint(9), nullptr);
}

}  // namespace
}  // namespace obl
