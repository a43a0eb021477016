// Keeping the device awake and the app alive during a sync run: the wake
// lock and the foreground service through the Android bridge.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/android/SimulatedBridge.h"
#include "tests/content/ContentFixture.h"
#include "tests/content/VideoDownloaderSeam.h"

namespace obl {
namespace {

using Access = VideoDownloaderSeam;
using android::SimulatedBridge;

// These tests drive the downloader's wake lock and foreground service against a simulated bridge
// that records calls, counts references and fails on request. `KeepAliveTest` installs that bridge
// before the engine fixture comes up, takes and gives back both through `Access`, then compares
// the component's flags, the bridge's state and the exact log lines. Failures have to end in a log
// line, with no reference left behind and no later attempt to stop what never started.
// `DesktopKeepAliveTest` runs the same calls with no bridge installed.
const std::string kSet = "Wake-Lock gesetzt — Laden und Prüfen laufen auch bei abgesetztem Headset weiter.";
// Ends open: the tests append "True" or "False", the answer to whether the notification may be
// shown.
const std::string kStarted =
    "Vordergrunddienst gestartet — Laden und Prüfen laufen bei abgesetztem Headset weiter. Benachrichtigung "
    "sichtbar: ";
const std::string kEnded = "Vordergrunddienst beendet.";
const std::string kNotSet = "Wake-Lock konnte nicht gesetzt werden, es wird ohne geladen: ";
const std::string kNotStarted = "Vordergrunddienst konnte nicht gestartet werden, es wird ohne geladen: ";
// The text a `FailOn` without a message of its own fails with. The "new wake lock" case passes
// "refused" instead, which shows that the bridge's message reaches the log unchanged.
const std::string kFailure = SimulatedBridge::kDefaultFailure;

// Declared before the engine's fixture so that the bridge outlives every
// reference the component still holds when the engine goes.
struct WithSimulatedBridge {
    SimulatedBridge bridge;
    // Declared after `bridge`, so it is destroyed first and never refers to a bridge that is
    // already gone.
    android::ScopedBridge scope{bridge};
};

/// A bridge set up to fail in one way, and the message it then fails with.
struct Case {
    const char* name;
    std::function<void(SimulatedBridge&)> setup;
    // Expected word for word behind the log prefix.
    std::string message;
};

// The order of the bases matters: the first is built first and destroyed last. Swapped, the bridge
// would be gone before the component had given back its wake lock.
class KeepAliveTest : public WithSimulatedBridge, public test::ContentTest {
protected:
    /// Runs `check` once per case with a fresh bridge of that case installed
    /// and an empty log.
    template <std::size_t N, class Check>
    void PerBridge(const Case (&cases)[N], Check check) {
        for (const auto& f : cases) {
            SCOPED_TRACE(f.name);
            // Takes the place of the fixture's `bridge` for this case, so checks must look at the
            // `local` they are handed. It ends with the iteration, and a reference still held by
            // the downloader would outlive it.
            SimulatedBridge local;
            android::ScopedBridge scope(local);
            // Runs before the log is cleared, so that only what `check` causes is compared.
            f.setup(local);
            log.Clear();
            check(local, f.message);
        }
    }
    void Acquire() {
        Access::HalteGeraetWach(*downloader);
        Access::StarteLadeDienst(*downloader);
    }
    void Release() {
        Access::GibGeraetFrei(*downloader);
        Access::BeendeLadeDienst(*downloader);
    }
    // Compares the whole recorded line, arguments included, and looks only at the fixture's own
    // bridge, not at the one `PerBridge` installs.
    bool Called(const std::string& call) const {
        const auto& calls = bridge.Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(KeepAliveTest, TwoRunsTakeAndGiveBackBothTwice) {
    // The exact order of calls: five for the wake lock, three for the service, then two to release
    // the lock and two to stop the service. `LadeDienst` is looked up once for starting and again
    // for stopping. As both runs must give this same list, nothing may be kept from the first run
    // to the second.
    const std::vector<std::string> oneRun = {
        "FindClass com.unity3d.player.UnityPlayer",
        "GetStaticObjectField com.unity3d.player.UnityPlayer.currentActivity",
        "CallObjectMethod android.app.Activity.getSystemService(\"power\")",
        "CallObjectMethod android.os.PowerManager.newWakeLock(1, \"OBL:VideoDownload\")",
        "CallVoidMethod android.os.PowerManager$WakeLock.acquire",
        "FindClass de.orbelin.obl.LadeDienst",
        "CallStaticBoolMethod de.orbelin.obl.LadeDienst.starte",
        "CallStaticBoolMethod de.orbelin.obl.LadeDienst.darfMeldungZeigen",
        "CallBoolMethod android.os.PowerManager$WakeLock.isHeld",
        "CallVoidMethod android.os.PowerManager$WakeLock.release",
        "FindClass de.orbelin.obl.LadeDienst",
        "CallStaticVoidMethod de.orbelin.obl.LadeDienst.beende",
    };
    for (int lauf = 1; lauf <= 2; ++lauf) {
        SCOPED_TRACE(lauf);
        // Lets each run be compared on its own. The count of created locks is not reset by this
        // and reaches 2 after the loop.
        bridge.ClearCalls();
        Acquire();
        EXPECT_TRUE(Access::HoldsWakeLock(*downloader));
        EXPECT_TRUE(Access::ServiceRunning(*downloader));
        EXPECT_EQ(bridge.WakeLocksHeld(), 1);
        EXPECT_TRUE(bridge.LadeDienstRunning());
        EXPECT_EQ(bridge.LiveReferences(), 1) << "only the wake lock stays referenced";
        Release();
        EXPECT_FALSE(Access::HoldsWakeLock(*downloader));
        EXPECT_FALSE(Access::ServiceRunning(*downloader));
        EXPECT_EQ(bridge.WakeLocksHeld(), 0);
        EXPECT_FALSE(bridge.LadeDienstRunning());
        EXPECT_EQ(bridge.LiveReferences(), 0);
        EXPECT_EQ(bridge.Calls(), oneRun);
    }
    EXPECT_EQ(bridge.WakeLocksCreated(), 2);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{kSet, kStarted + "True", kEnded, kSet, kStarted + "True", kEnded}));
}

TEST_F(KeepAliveTest, SecondCallsAndReleasesWithoutAcquisitionDoNothing) {
    // Nothing has been taken yet, so the release must not even reach the bridge.
    Release();
    EXPECT_TRUE(bridge.Calls().empty());
    Acquire();
    bridge.ClearCalls();
    // A second acquisition keeps the lock already held. A new one would raise the created count to
    // 2, and a single release could not give both back.
    Acquire();
    EXPECT_TRUE(bridge.Calls().empty());
    EXPECT_EQ(bridge.WakeLocksCreated(), 1);
    Release();
    bridge.ClearCalls();
    log.Clear();
    Release();
    EXPECT_TRUE(bridge.Calls().empty());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(KeepAliveTest, AHiddenNotificationIsLoggedAsFalse) {
    bridge.showMessageAllowed = false;
    Access::StarteLadeDienst(*downloader);
    EXPECT_TRUE(log.Has(LogLevel::Info, kStarted + "False"));
}

TEST_F(KeepAliveTest, AServiceThatDidNotStartIsNeitherAskedNorStopped) {
    // Here the call itself works and answers false, unlike the cases further down where it fails.
    // That gives a warning with its own text, and the service does not count as running.
    bridge.starteResult = false;
    Access::StarteLadeDienst(*downloader);
    EXPECT_FALSE(Access::ServiceRunning(*downloader));
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{"Vordergrunddienst nicht gestartet, es wird ohne geladen (Grund im Logcat "
                                       "unter dem Tag OBL.LadeDienst)."});
    EXPECT_FALSE(Called("CallStaticBoolMethod de.orbelin.obl.LadeDienst.darfMeldungZeigen"));
    Access::BeendeLadeDienst(*downloader);
    EXPECT_FALSE(Called("CallStaticVoidMethod de.orbelin.obl.LadeDienst.beende"));
    EXPECT_EQ(bridge.LiveReferences(), 0);
    // Still the one warning from the start: the skipped stop logs nothing.
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(KeepAliveTest, EveryFailureOnTheWayToTheWakeLockLeavesNoReference) {
    // Breaks the way to the lock at one step per case, from the activity to `acquire`. The later
    // the step, the more references have been taken by then, and all of them must be dropped
    // again.
    const Case cases[] = {
        {"no activity", [](SimulatedBridge& b) { b.hasActivity = false; }, "currentActivity fehlt"},
        {"player class", [](SimulatedBridge& b) { b.FailOn("com.unity3d.player.UnityPlayer"); }, kFailure},
        {"activity field", [](SimulatedBridge& b) { b.FailOn("com.unity3d.player.UnityPlayer.currentActivity"); },
         kFailure},
        {"power manager", [](SimulatedBridge& b) { b.FailOn("android.app.Activity.getSystemService"); }, kFailure},
        {"new wake lock", [](SimulatedBridge& b) { b.FailOn("android.os.PowerManager.newWakeLock", "refused"); },
         "refused"},
        {"acquire", [](SimulatedBridge& b) { b.FailOn("android.os.PowerManager$WakeLock.acquire"); }, kFailure},
    };
    PerBridge(cases, [&](SimulatedBridge& local, const std::string& message) {
        Access::HalteGeraetWach(*downloader);
        EXPECT_FALSE(Access::HoldsWakeLock(*downloader));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kNotSet + message});
        EXPECT_EQ(local.LiveReferences(), 0);
        EXPECT_EQ(local.WakeLocksHeld(), 0);
    });
}

TEST_F(KeepAliveTest, AFailedReleaseStillDropsTheWakeLock) {
    // Release first asks `isHeld`, then calls `release`. A failure in either gives the same log
    // line and the same end state.
    for (const char* target : {"android.os.PowerManager$WakeLock.isHeld", "android.os.PowerManager$WakeLock.release"}) {
        SCOPED_TRACE(target);
        // Without this the second round would still fail at `isHeld` and never get to `release`.
        bridge.ClearFailures();
        Access::HalteGeraetWach(*downloader);
        ASSERT_TRUE(Access::HoldsWakeLock(*downloader));
        // Set only after the lock is held, so that the failure hits the release and not the
        // acquisition.
        bridge.FailOn(target);
        log.Clear();
        Access::GibGeraetFrei(*downloader);
        EXPECT_FALSE(Access::HoldsWakeLock(*downloader));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Wake-Lock konnte nicht freigegeben werden: " + kFailure});
        EXPECT_EQ(bridge.LiveReferences(), 0);
    }
}

TEST_F(KeepAliveTest, AMissingOrFailingServiceIsLoggedAndNotStoppedLater) {
    const Case cases[] = {
        {"class missing", [](SimulatedBridge& b) { b.ladeDienstPresent = false; },
         "java.lang.ClassNotFoundException: de.orbelin.obl.LadeDienst"},
        {"starte fails", [](SimulatedBridge& b) { b.FailOn("de.orbelin.obl.LadeDienst.starte"); }, kFailure},
    };
    PerBridge(cases, [&](SimulatedBridge& local, const std::string& message) {
        Access::StarteLadeDienst(*downloader);
        EXPECT_FALSE(Access::ServiceRunning(*downloader));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kNotStarted + message});
        // Drops the calls of the failed start, so that any call left afterwards comes from the
        // stop.
        local.ClearCalls();
        Access::BeendeLadeDienst(*downloader);
        EXPECT_TRUE(local.Calls().empty());
        EXPECT_EQ(local.LiveReferences(), 0);
    });
}

TEST_F(KeepAliveTest, AServiceThatStartedIsStoppedEvenWhenTheNotificationQuestionFails) {
    // The service is already up when this question fails. It must still count as running, or
    // nobody would stop it later.
    bridge.FailOn("de.orbelin.obl.LadeDienst.darfMeldungZeigen");
    Access::StarteLadeDienst(*downloader);
    EXPECT_TRUE(Access::ServiceRunning(*downloader));
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{"Vordergrunddienst gestartet, Sichtbarkeit der Benachrichtigung unbekannt: " +
                                       kFailure});
    Access::BeendeLadeDienst(*downloader);
    EXPECT_FALSE(bridge.LadeDienstRunning());
    EXPECT_TRUE(log.Has(LogLevel::Info, kEnded));
    EXPECT_EQ(bridge.LiveReferences(), 0);
}

TEST_F(KeepAliveTest, AFailedStopCountsAsStopped) {
    Access::StarteLadeDienst(*downloader);
    bridge.FailOn("de.orbelin.obl.LadeDienst.beende");
    log.Clear();
    Access::BeendeLadeDienst(*downloader);
    // The flag falls although the stop failed, so the second `BeendeLadeDienst` below makes no
    // further call.
    EXPECT_FALSE(Access::ServiceRunning(*downloader));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Vordergrunddienst konnte nicht beendet werden: " + kFailure});
    EXPECT_EQ(bridge.LiveReferences(), 0);
    bridge.ClearCalls();
    Access::BeendeLadeDienst(*downloader);
    EXPECT_TRUE(bridge.Calls().empty());
}

TEST_F(KeepAliveTest, DestroyingTheComponentGivesBothBack) {
    Acquire();
    ASSERT_EQ(bridge.WakeLocksHeld(), 1);
    // No `Release` here: the component has to give back the lock and stop the service by itself.
    // The fixture's bridge is still alive, so both can be seen.
    engine().Destroy(downloader->gameObject());
    Step();
    EXPECT_EQ(bridge.WakeLocksHeld(), 0);
    EXPECT_FALSE(bridge.LadeDienstRunning());
    EXPECT_EQ(bridge.LiveReferences(), 0);
}

// Leaves out `WithSimulatedBridge`, so no bridge is installed.
class DesktopKeepAliveTest : public test::ContentTest {};

TEST_F(DesktopKeepAliveTest, WithoutAnAndroidBridgeBothAreSkippedWithAWarning) {
    // Two rounds show that the warnings come back on each run and not just the first time.
    for (int lauf = 1; lauf <= 2; ++lauf) {
        SCOPED_TRACE(lauf);
        log.Clear();
        Access::HalteGeraetWach(*downloader);
        Access::StarteLadeDienst(*downloader);
        EXPECT_FALSE(Access::HoldsWakeLock(*downloader));
        EXPECT_FALSE(Access::ServiceRunning(*downloader));
        Access::GibGeraetFrei(*downloader);
        Access::BeendeLadeDienst(*downloader);
        // Two messages for four calls: giving back what was never taken stays silent.
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{kNotSet + "no Android bridge", kNotStarted + "no Android bridge"}));
        EXPECT_EQ(log.Count(LogLevel::Warning), 2);
    }
}

}  // namespace
}  // namespace obl
