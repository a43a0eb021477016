// The storage permission requests over the simulated Android bridge, as the
// two components make them at their scene's first frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/AndroidPermissionManager.h"
#include "device/PermissionRequester.h"
#include "engine/LogCapture.h"
#include "platform/android/SimulatedBridge.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using Liste = std::vector<std::string>;
using M = AndroidPermissionManager;

class PermissionTest : public test::EngineTest {
protected:
    // Adds the component to a new object and runs the one frame in which it makes its requests.
    // What the bridge reports or refuses must therefore be set before this call.
    template <class T>
    void StarteMit() {
        engine().CreateObject("Berechtigungen").AddComponent<T>();
        Step();
    }
    android::SimulatedBridge bridge;
    // Takes the bridge by reference, so it is declared after it and is destroyed first.
    android::ScopedBridge installiert{bridge};
    LogCapture log;
};

// One row of the table: the API level, what is already granted, and the requests expected in
// exactly this order.
struct Fall {
    const char* name;
    int sdkInt;
    Liste erteilt;
    Liste erwartet;
};

class AndroidPermissionManagerTest : public PermissionTest, public ::testing::WithParamInterface<Fall> {};

TEST_P(AndroidPermissionManagerTest, RequestsWhatTheApiLevelNeedsAndIsNotGranted) {
    bridge.sdkInt = GetParam().sdkInt;
    for (const auto& p : GetParam().erteilt) {
        bridge.Grant(p);
    }
    StarteMit<M>();
    EXPECT_EQ(bridge.RequestedPermissions(), GetParam().erwartet);
    EXPECT_EQ(bridge.LiveReferences(), 0) << "the version class is released";
}

// The rows sit on both sides of the boundary: 29 asks for the read and write pair, 30 and above
// for the single manage permission. With reading granted at 29, only writing is left to ask for,
// so each permission is checked by itself.
INSTANTIATE_TEST_SUITE_P(
    Faelle, AndroidPermissionManagerTest,
    ::testing::Values(Fall{"Android10NichtsErteilt", 29, {}, {M::ReadExternalStorage, M::WriteExternalStorage}},
                      Fall{"Android11", 30, {}, {M::ManageExternalStorage}},
                      Fall{"Android14", 34, {}, {M::ManageExternalStorage}},
                      Fall{"Android10LesenErteilt", 29, {M::ReadExternalStorage}, {M::WriteExternalStorage}},
                      Fall{"Android10AllesErteilt",
                           29,
                           {M::ReadExternalStorage, M::WriteExternalStorage, M::ManageExternalStorage},
                           {}},
                      Fall{"Android11AllesErteilt", 30, {M::ManageExternalStorage}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PermissionTest, AnUnreadableApiLevelCountsAsTheOlderPair) {
    // Makes the read of the version field fail, so the level has to come from the fallback. The
    // reference count is checked again because the failing path must release the version class
    // too.
    bridge.FailOn("android.os.Build$VERSION.SDK_INT");
    StarteMit<M>();
    EXPECT_EQ(bridge.RequestedPermissions(), (Liste{M::ReadExternalStorage, M::WriteExternalStorage}));
    EXPECT_EQ(bridge.LiveReferences(), 0);
}

TEST_F(PermissionTest, AFailingBridgeIsLoggedAndNothingEscapes) {
    bridge.FailOn(M::ReadExternalStorage);
    StarteMit<M>();
    // The failure hits the first of the two requests and the second is still made, so each request
    // is guarded separately. The failure is logged as a warning and not as an error.
    EXPECT_EQ(bridge.RequestedPermissions(), Liste{M::WriteExternalStorage});
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "android.permission.READ_EXTERNAL_STORAGE nicht anfragbar"), 1);
}

TEST_F(PermissionTest, RequesterAsksOnlyForReadingAndOnlyWhenMissing) {
    // Level 30 would make the other component ask for the manage permission. This one asks for
    // reading regardless of the level.
    bridge.sdkInt = 30;
    StarteMit<PermissionRequester>();
    EXPECT_EQ(bridge.RequestedPermissions(), Liste{M::ReadExternalStorage});
    bridge.Grant(M::ReadExternalStorage);
    StarteMit<PermissionRequester>();
    // The bridge's list keeps growing over the test, so one entry after two components means the
    // second added nothing.
    EXPECT_EQ(bridge.RequestedPermissions(), Liste{M::ReadExternalStorage}) << "the second one finds it granted";
}

}  // namespace
}  // namespace obl
