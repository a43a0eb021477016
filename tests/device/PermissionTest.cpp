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

using List = std::vector<std::string>;
using M = AndroidPermissionManager;

// Fixture with a simulated bridge in place. StartWith adds a component and runs one frame, in
// which the component makes its requests, so grants and failures have to be set up before it.
class PermissionTest : public test::EngineTest {
protected:
    template <class T>
    void StartWith() {
        engine().CreateObject("Berechtigungen").AddComponent<T>();
        Step();
    }
    android::SimulatedBridge bridge;
    // Declared after the bridge it refers to, so it is destroyed first and the bridge is not left
    // installed once it is gone.
    android::ScopedBridge installed{bridge};
    LogCapture log;
};

// One API level with the permissions already held. The expected requests are compared as a list,
// so their order counts too.
struct Case {
    const char* name;
    int sdkInt;
    List granted;
    List want;
};

class AndroidPermissionManagerTest : public PermissionTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AndroidPermissionManagerTest, RequestsWhatTheApiLevelNeedsAndIsNotGranted) {
    bridge.sdkInt = GetParam().sdkInt;
    for (const auto& p : GetParam().granted) {
        bridge.Grant(p);
    }
    StartWith<M>();
    EXPECT_EQ(bridge.RequestedPermissions(), GetParam().want);
    EXPECT_EQ(bridge.LiveReferences(), 0) << "the version class is released";
}

// The border lies between 29 and 30: up to 29 the read and write pair is requested, from 30 on the
// single permission to manage storage. Of the pair, only the part not yet granted is requested.
INSTANTIATE_TEST_SUITE_P(
    Cases, AndroidPermissionManagerTest,
    ::testing::Values(
        Case{"Android10NothingGranted", 29, {}, {M::ReadExternalStorage, M::WriteExternalStorage}},
        Case{"Android11", 30, {}, {M::ManageExternalStorage}}, Case{"Android14", 34, {}, {M::ManageExternalStorage}},
        Case{"Android10ReadGranted", 29, {M::ReadExternalStorage}, {M::WriteExternalStorage}},
        Case{
            "Android10AllGranted", 29, {M::ReadExternalStorage, M::WriteExternalStorage, M::ManageExternalStorage}, {}},
        Case{"Android11AllGranted", 30, {M::ManageExternalStorage}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PermissionTest, AnUnreadableApiLevelCountsAsTheOlderPair) {
    // Makes reading the API level itself fail. The reference count below shows that nothing stays
    // held on this path either.
    bridge.FailOn("android.os.Build$VERSION.SDK_INT");
    StartWith<M>();
    EXPECT_EQ(bridge.RequestedPermissions(), (List{M::ReadExternalStorage, M::WriteExternalStorage}));
    EXPECT_EQ(bridge.LiveReferences(), 0);
}

TEST_F(PermissionTest, AFailingBridgeIsLoggedAndNothingEscapes) {
    bridge.FailOn(M::ReadExternalStorage);
    StartWith<M>();
    // The failure of the first request does not stop the second; it is logged as a warning and not
    // as an error.
    EXPECT_EQ(bridge.RequestedPermissions(), List{M::WriteExternalStorage});
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "android.permission.READ_EXTERNAL_STORAGE nicht anfragbar"), 1);
}

TEST_F(PermissionTest, RequesterAsksOnlyForReadingAndOnlyWhenMissing) {
    // At this level the manager above would ask to manage storage; the requester asks for reading
    // all the same.
    bridge.sdkInt = 30;
    StartWith<PermissionRequester>();
    EXPECT_EQ(bridge.RequestedPermissions(), List{M::ReadExternalStorage});
    bridge.Grant(M::ReadExternalStorage);
    StartWith<PermissionRequester>();
    // The list grows over the whole test, so a single entry after two components means that the
    // second asked for nothing.
    EXPECT_EQ(bridge.RequestedPermissions(), List{M::ReadExternalStorage}) << "the second one finds it granted";
}

}  // namespace
}  // namespace obl
