/*
 * Checks the Java bridge from the desktop: the default bridge that refuses calls, the scope that
 * swaps another one in, the simulated Android behind it, and the ownership rules of Java
 * references. Most tests install a simulation through the fixture, call it through the general
 * bridge interface as production code would, then read back its call log, live reference count and
 * wake lock count. The call texts and exception messages are compared exactly, so a change of
 * wording in the simulation shows up here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/android/Bridge.h"
#include "platform/android/DesktopBridge.h"
#include "platform/android/SimulatedBridge.h"

namespace obl::android {
namespace {

using Calls = std::vector<std::string>;

TEST(DesktopBridgeTest, IsTheDefaultAndFailsEveryCall) {
    Bridge& bridge = Bridge::Current();
    ASSERT_NE(dynamic_cast<DesktopBridge*>(&bridge), nullptr);
    const JavaObject none;
    // The calls are wrapped in lambdas so that the loop can run each in its own try block; one
    // that throws does not keep the others from being checked.
    const std::vector<std::function<void()>> calls = {
        [&] { bridge.FindClass("android.os.Build$VERSION"); },
        [&] { bridge.GetStaticObjectField(none, "currentActivity"); },
        [&] { bridge.GetStaticIntField(none, "SDK_INT"); },
        [&] { bridge.CallObjectMethod(none, "getSystemService", {"power"}); },
        [&] { bridge.CallBoolMethod(none, "isHeld"); },
        [&] { bridge.CallVoidMethod(none, "acquire"); },
        [&] { bridge.CallStaticBoolMethod(none, "starte"); },
        [&] { bridge.CallStaticVoidMethod(none, "beende"); },
        [&] { bridge.CallStaticIntMethod(none, "x"); },
        [&] { bridge.CheckSelfPermission("android.permission.READ_EXTERNAL_STORAGE"); },
        [&] { bridge.RequestPermission("android.permission.READ_EXTERNAL_STORAGE"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " did not throw";
        } catch (const JavaError& e) {
            // Only a JavaError is caught, so an exception of another type leaves the loop and
            // fails the test. The index tells which entry was at fault.
            EXPECT_STREQ(e.what(), "no Android bridge") << "call " << i;
        }
    }
}

// Bridges are compared by address, since a and b are of the same type. Leaving the inner scope
// must bring back a, the bridge current when sb was built, and not the desktop default.
TEST(ScopedBridgeTest, InstallsAndRestoresNested) {
    Bridge& desktop = Bridge::Current();
    SimulatedBridge a, b;
    {
        ScopedBridge sa(a);
        EXPECT_EQ(&Bridge::Current(), &a);
        {
            ScopedBridge sb(b);
            EXPECT_EQ(&Bridge::Current(), &b);
        }
        EXPECT_EQ(&Bridge::Current(), &a);
    }
    EXPECT_EQ(&Bridge::Current(), &desktop);
}

// The member order matters: sim must exist before scoped installs it, and bridge must be read
// after that or it would refer to the default. Destruction runs in reverse, so the previous bridge
// is current again before sim goes away.
class SimulatedBridgeTest : public ::testing::Test {
protected:
    SimulatedBridge sim;
    ScopedBridge scoped{sim};
    Bridge& bridge = Bridge::Current();

    // What the keep-alive does to take a wake lock; returns the lock.
    JavaObject TakeWakeLock() {
        // Each result is the receiver of the next call, from player class to activity to power
        // service to lock. The first three are locals whose references end on return or when a
        // call throws; the lock alone passes to the caller.
        JavaObject player = bridge.FindClass(std::string(kPlayerClass));
        JavaObject activity = bridge.GetStaticObjectField(player, std::string(kCurrentActivityField));
        JavaObject power = bridge.CallObjectMethod(activity, "getSystemService", {"power"});
        JavaObject lock = bridge.CallObjectMethod(power, "newWakeLock", {1, "OBL:VideoDownload"});
        bridge.CallVoidMethod(lock, "acquire");
        return lock;
    }
};

TEST_F(SimulatedBridgeTest, WakeLockRoundTripRecordsEveryCallAndReleasesEveryReference) {
    {
        JavaObject lock = TakeWakeLock();
        EXPECT_EQ(sim.LiveReferences(), 1);  // the helper's locals are gone
        EXPECT_EQ(sim.WakeLocksHeld(), 1);
        EXPECT_TRUE(bridge.CallBoolMethod(lock, "isHeld"));
        bridge.CallVoidMethod(lock, "release");
        EXPECT_FALSE(bridge.CallBoolMethod(lock, "isHeld"));
    }
    EXPECT_EQ(sim.LiveReferences(), 0);
    EXPECT_EQ(sim.WakeLocksHeld(), 0);
    // The log holds the five calls of the helper, then the three made directly here. Entries name
    // the Java class of the receiver, not the C++ variable, with string arguments quoted and
    // numbers bare. Reading the counters adds no entry.
    EXPECT_EQ(sim.Calls(), (Calls{
                               "FindClass com.unity3d.player.UnityPlayer",
                               "GetStaticObjectField com.unity3d.player.UnityPlayer.currentActivity",
                               "CallObjectMethod android.app.Activity.getSystemService(\"power\")",
                               "CallObjectMethod android.os.PowerManager.newWakeLock(1, \"OBL:VideoDownload\")",
                               "CallVoidMethod android.os.PowerManager$WakeLock.acquire",
                               "CallBoolMethod android.os.PowerManager$WakeLock.isHeld",
                               "CallVoidMethod android.os.PowerManager$WakeLock.release",
                               "CallBoolMethod android.os.PowerManager$WakeLock.isHeld",
                           }));
}

TEST_F(SimulatedBridgeTest, ReleasingAnUnheldWakeLockThrowsLikeAndroid) {
    JavaObject lock = TakeWakeLock();
    bridge.CallVoidMethod(lock, "release");
    try {
        // The helper acquired once and the line above released once, so nothing is held any more.
        // FAIL returns from the test without throwing, so the handler below sees just the bridge's
        // error.
        bridge.CallVoidMethod(lock, "release");
        FAIL() << "second release did not throw";
    } catch (const JavaError& e) {
        EXPECT_STREQ(e.what(), "java.lang.RuntimeException: WakeLock under-locked OBL:VideoDownload");
    }
}

TEST_F(SimulatedBridgeTest, MissingActivityIsNullAndUsingItThrows) {
    // A missing activity is no error at the field read, which gives a null reference; the error
    // comes with the first call on it. Callers therefore have to test the reference before using
    // it.
    sim.hasActivity = false;
    JavaObject player = bridge.FindClass(std::string(kPlayerClass));
    JavaObject activity = bridge.GetStaticObjectField(player, "currentActivity");
    EXPECT_FALSE(activity);
    EXPECT_THROW(bridge.CallObjectMethod(activity, "getSystemService", {"power"}), JavaError);
}

TEST_F(SimulatedBridgeTest, ForegroundServiceStartsReportsAndStops) {
    JavaObject display = bridge.FindClass(SimulatedBridge::kLadeDienstClass);
    EXPECT_TRUE(bridge.CallStaticBoolMethod(display, "starte"));
    EXPECT_TRUE(sim.LadeDienstRunning());
    sim.showMessageAllowed = false;
    EXPECT_FALSE(bridge.CallStaticBoolMethod(display, "darfMeldungZeigen"));
    bridge.CallStaticVoidMethod(display, "beende");
    EXPECT_FALSE(sim.LadeDienstRunning());

    // A refused start is reported through the return value, not by an exception, and leaves the
    // service stopped.
    sim.starteResult = false;
    EXPECT_FALSE(bridge.CallStaticBoolMethod(display, "starte"));
    EXPECT_FALSE(sim.LadeDienstRunning());
    EXPECT_EQ(sim.Calls().back(), "CallStaticBoolMethod de.orbelin.obl.LadeDienst.starte");
}

TEST_F(SimulatedBridgeTest, FailuresAreConfigurablePerTargetAndStillRecorded) {
    struct Case {
        std::string target;
        std::function<void()> call;
    };
    // Fetched before a failure is set and kept through the loop, which is why one live reference
    // remains at the end.
    JavaObject display = bridge.FindClass(SimulatedBridge::kLadeDienstClass);
    const std::vector<Case> cases = {
        {"de.orbelin.obl.LadeDienst.starte", [&] { bridge.CallStaticBoolMethod(display, "starte"); }},
        {"de.orbelin.obl.LadeDienst.beende", [&] { bridge.CallStaticVoidMethod(display, "beende"); }},
        {"android.os.Build$VERSION", [&] { bridge.FindClass("android.os.Build$VERSION"); }},
        {"android.os.PowerManager$WakeLock.acquire", [&] { TakeWakeLock(); }},
    };
    for (const auto& c : cases) {
        // Dropping the previous target first means that one target alone fails in each round.
        sim.ClearFailures();
        sim.FailOn(c.target, "java.lang.SecurityException: nope");
        // The log is emptied so that its last entry can come only from this round. For the wake
        // lock that entry is acquire, after four calls that succeeded.
        sim.ClearCalls();
        try {
            c.call();
            ADD_FAILURE() << c.target << " did not fail";
        } catch (const JavaError& e) {
            EXPECT_STREQ(e.what(), "java.lang.SecurityException: nope") << c.target;
        }
        ASSERT_FALSE(sim.Calls().empty());
        // A substring search is enough because entries start with the kind of call, such as
        // "FindClass ", and may end with arguments. It also proves that a call is logged before
        // its failure is thrown.
        EXPECT_NE(sim.Calls().back().find(c.target), std::string::npos) << c.target;
    }
    // In the acquire round the exception leaves the helper midway, and unwinding must still
    // release its player, activity, power and lock references.
    EXPECT_EQ(sim.LiveReferences(), 1);  // only `display`
}

TEST_F(SimulatedBridgeTest, UnknownClassesMembersAndArgumentListsThrowAsJavaWould) {
    EXPECT_THROW(
        {
            try {
                bridge.FindClass("de.orbelin.obl.Fehlt");
            } catch (const JavaError& e) {
                EXPECT_STREQ(e.what(), "java.lang.ClassNotFoundException: de.orbelin.obl.Fehlt");
                // Thrown on so that EXPECT_THROW still sees the exception after its text has been
                // compared.
                throw;
            }
        },
        JavaError);
    sim.ladeDienstPresent = false;
    EXPECT_THROW(bridge.FindClass(SimulatedBridge::kLadeDienstClass), JavaError);
    JavaObject version = bridge.FindClass(SimulatedBridge::kBuildVersionClass);
    EXPECT_THROW(bridge.GetStaticIntField(version, "RELEASE_INT"), JavaError);
    JavaObject player = bridge.FindClass(std::string(kPlayerClass));
    JavaObject activity = bridge.GetStaticObjectField(player, "currentActivity");
    EXPECT_THROW(bridge.CallObjectMethod(activity, "getSystemService", {7}), JavaError);
    EXPECT_THROW(bridge.CallStaticBoolMethod(activity, "starte"), JavaError);  // not a class
    JavaObject power = bridge.CallObjectMethod(activity, "getSystemService", {"power"});
    // Both arguments are of accepted types but in swapped order: the working call passes the
    // number 1 first and the tag second.
    EXPECT_THROW(bridge.CallObjectMethod(power, "newWakeLock", {"OBL:VideoDownload", 1}), JavaError);
    // An unknown service name is answered with null, whereas the number 7 above matches no
    // argument list and throws.
    EXPECT_FALSE(bridge.CallObjectMethod(activity, "getSystemService", {"vibrator"}));
}

TEST_F(SimulatedBridgeTest, BuildVersionIsConfigurable) {
    sim.sdkInt = 30;
    JavaObject version = bridge.FindClass(SimulatedBridge::kBuildVersionClass);
    EXPECT_EQ(bridge.GetStaticIntField(version, "SDK_INT"), 30);
}

TEST_F(SimulatedBridgeTest, PermissionsAreCheckedAndRequestsRecorded) {
    const std::string read = "android.permission.READ_EXTERNAL_STORAGE";
    const std::string write = "android.permission.WRITE_EXTERNAL_STORAGE";
    sim.Grant(write);
    EXPECT_FALSE(bridge.CheckSelfPermission(read));
    EXPECT_TRUE(bridge.CheckSelfPermission(write));
    bridge.RequestPermission(read);
    EXPECT_FALSE(bridge.CheckSelfPermission(read));  // the user has not answered
    sim.grantOnRequest = true;
    bridge.RequestPermission(read);
    EXPECT_TRUE(bridge.CheckSelfPermission(read));
    // The log keeps both requests for the same permission, the unanswered and the granted one,
    // without merging them.
    EXPECT_EQ(sim.RequestedPermissions(), (Calls{read, read}));
}

TEST(JavaObjectTest, MovesOwnershipAndReleasesOnce) {
    SimulatedBridge sim;
    JavaObject a = sim.FindClass(SimulatedBridge::kBuildVersionClass);
    JavaObject b = std::move(a);
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(b);
    EXPECT_EQ(sim.LiveReferences(), 1);
    JavaObject c = sim.FindClass(SimulatedBridge::kLadeDienstClass);
    // Two references were alive before this line, one in b and one in c. The assignment gives up
    // the one in c and takes over the one in b, which leaves one.
    c = std::move(b);  // the class reference c held is released
    EXPECT_EQ(sim.LiveReferences(), 1);
    c.Release();
    // The second release finds an empty reference and must not lower the count again.
    c.Release();
    EXPECT_EQ(sim.LiveReferences(), 0);
}

// The reference is declared outside the block so that the bridge dies first, the reverse of the
// usual order.
TEST(JavaObjectTest, OutlivingItsBridgeIsHarmless) {
    JavaObject survivor;
    {
        auto sim = std::make_unique<SimulatedBridge>();
        survivor = sim->FindClass(SimulatedBridge::kBuildVersionClass);
        EXPECT_TRUE(survivor.BelongsTo(*sim));
    }
    survivor.Release();  // nothing to call; must not touch the dead bridge
    EXPECT_FALSE(survivor);
}

TEST(JavaObjectTest, AReferenceFromAnotherBridgeIsRefused) {
    SimulatedBridge one, other;
    JavaObject cls = one.FindClass(SimulatedBridge::kBuildVersionClass);
    // The class and field are valid on the bridge that issued the reference, so the throw can only
    // come from the mismatch of bridges.
    EXPECT_THROW(other.GetStaticIntField(cls, "SDK_INT"), JavaError);
}

}  // namespace
}  // namespace obl::android
