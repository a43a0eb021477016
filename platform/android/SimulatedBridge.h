#pragma once
// An Android stand-in for tests and the host's scripted runs. It offers what
// the app reaches through the bridge:
//   - the player class with its static "currentActivity";
//   - the activity's getSystemService("power") → the power manager, whose
//     newWakeLock(level, tag) makes a wake lock with acquire(), isHeld() and
//     release() (reference-counted as on Android: release() without a held
//     acquire throws "java.lang.RuntimeException: WakeLock under-locked <tag>");
//   - the app's foreground-service class "de.orbelin.obl.LadeDienst" with the
//     static "starte" (bool), "darfMeldungZeigen" (bool) and "beende";
//   - "android.os.Build$VERSION" with the static int "SDK_INT";
//   - runtime permissions: granted set, requests recorded.
// Unknown classes, fields and methods and wrong argument lists throw
// JavaError as Java would ("java.lang.ClassNotFoundException: …",
// "java.lang.NoSuchFieldError: …", "java.lang.NoSuchMethodError: …"); an
// empty or foreign reference throws "java.lang.NullPointerException".
//
// Every call is recorded as "<Operation> <target>" with the arguments in
// parentheses when there are any, e.g.
//   "FindClass de.orbelin.obl.LadeDienst"
//   "CallStaticBoolMethod de.orbelin.obl.LadeDienst.starte"
//   "CallObjectMethod android.os.PowerManager.newWakeLock(1, \"OBL:VideoDownload\")"
//   "CheckSelfPermission android.permission.READ_EXTERNAL_STORAGE"
// where <target> is the class name (FindClass), "<class>.<member>" (fields
// and methods) or the permission name. Releases are not recorded; they show in
// LiveReferences(). Main thread only; outlive every JavaObject it handed out
// or let them drop silently (they do).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/android/Bridge.h"

namespace obl::android {

class SimulatedBridge final : public Bridge {
public:
    static constexpr const char* kLadeDienstClass = "de.orbelin.obl.LadeDienst";
    static constexpr const char* kBuildVersionClass = "android.os.Build$VERSION";
    static constexpr const char* kActivityClass = "android.app.Activity";
    static constexpr const char* kPowerManagerClass = "android.os.PowerManager";
    static constexpr const char* kWakeLockClass = "android.os.PowerManager$WakeLock";
    static constexpr const char* kDefaultFailure = "java.lang.RuntimeException: simulated failure";

    SimulatedBridge() = default;
    ~SimulatedBridge() override;

    // --- configuration ---------------------------------------------------------
    /// Whether "currentActivity" holds an activity (else null).
    bool hasActivity = true;
    /// Whether the app's foreground-service class exists.
    bool ladeDienstPresent = true;
    /// What "starte" returns; true also marks the service as running.
    bool starteResult = true;
    bool showMessageAllowed = true;
    int sdkInt = 29;
    /// Whether a permission request is granted at once (as if the user said yes).
    bool grantOnRequest = false;

    void Grant(const std::string& permission) { _granted.insert(permission); }
    void Revoke(const std::string& permission) { _granted.erase(permission); }
    /// Makes every later call on `target` (see above, without arguments) throw
    /// JavaError(message) after it has been recorded.
    void FailOn(const std::string& target, std::string message = kDefaultFailure);
    void ClearFailures() { _failures.clear(); }

    // --- observation -----------------------------------------------------------
    const std::vector<std::string>& Calls() const { return _calls; }
    void ClearCalls() { _calls.clear(); }
    /// References handed out and not yet released.
    int LiveReferences() const { return static_cast<int>(_refs.size()); }
    /// Wake locks created so far, and those currently held.
    int WakeLocksCreated() const { return static_cast<int>(_wakeLocks.size()); }
    int WakeLocksHeld() const;
    /// Whether "starte" has started the service and "beende" has not stopped it.
    bool LadeDienstRunning() const { return _serviceRunning; }
    bool IsGranted(const std::string& permission) const { return _granted.contains(permission); }
    /// Permissions requested so far, in order.
    const std::vector<std::string>& RequestedPermissions() const { return _requested; }

    // --- Bridge ----------------------------------------------------------------
    JavaObject FindClass(const std::string& className) override;
    JavaObject GetStaticObjectField(const JavaObject& cls, const std::string& name) override;
    int GetStaticIntField(const JavaObject& cls, const std::string& name) override;
    JavaObject CallObjectMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) override;
    bool CallBoolMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) override;
    void CallVoidMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) override;
    bool CallStaticBoolMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) override;
    void CallStaticVoidMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) override;
    int CallStaticIntMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) override;
    bool CheckSelfPermission(const std::string& permission) override;
    void RequestPermission(const std::string& permission) override;

protected:
    void ReleaseReference(std::uint64_t handle) noexcept override;

private:
    enum class Kind { Class, Activity, PowerManager, WakeLock };
    struct Instance {
        Instance(Kind k, std::string cls, int lockLevel = 0, std::string lockTag = {})
            : kind(k), javaClass(std::move(cls)), level(lockLevel), tag(std::move(lockTag)) {}
        Kind kind;
        std::string javaClass;
        int level;
        std::string tag;
        int acquireCount = 0;
    };
    enum class ArgKind { Text, Int };

    JavaObject NewRef(std::shared_ptr<Instance> instance);
    Instance& Resolve(const JavaObject& ref) const;
    Instance& ResolveClass(const JavaObject& ref) const;
    /// Records the call, then throws the failure configured for `target`.
    void Record(const char* operation, const std::string& target, const JavaArgs& args = {});
    static void ExpectArgs(const std::string& target, const JavaArgs& args, std::vector<ArgKind> kinds);
    [[noreturn]] static void NoSuchMethod(const std::string& target);

    std::map<std::uint64_t, std::shared_ptr<Instance>> _refs;
    std::uint64_t _nextHandle = 1;
    std::shared_ptr<Instance> _activity = std::make_shared<Instance>(Kind::Activity, kActivityClass);
    std::shared_ptr<Instance> _powerManager = std::make_shared<Instance>(Kind::PowerManager, kPowerManagerClass);
    std::vector<std::shared_ptr<Instance>> _wakeLocks;
    bool _serviceRunning = false;
    std::set<std::string> _granted;
    std::vector<std::string> _requested;
    std::map<std::string, std::string> _failures;
    std::vector<std::string> _calls;
};

}  // namespace obl::android
