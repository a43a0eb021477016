#pragma once
// The engine's bridge to Android classes: look up a class by name, read its
// static fields, call static and instance methods with text and int
// arguments, ask for and request runtime permissions. Every call may throw
// JavaError; callers catch it and log their own warning. References come back
// as JavaObject and are released by it.
//
// Bridge::Current() is the process's bridge: the desktop bridge (every call
// fails with "no Android bridge") unless a ScopedBridge has installed another
// one, such as the SimulatedBridge of tests. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android/JavaArg.h"
#include "platform/android/JavaError.h"
#include "platform/android/JavaObject.h"

namespace obl::android {

/// The engine's Android player class; its static field "currentActivity"
/// holds the running activity.
inline constexpr std::string_view kPlayerClass = "com.unity3d.player.UnityPlayer";
inline constexpr std::string_view kCurrentActivityField = "currentActivity";

using JavaArgs = std::vector<JavaArg>;

class Bridge {
public:
    virtual ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    /// The bridge in use; valid until the ScopedBridge that installed it ends.
    static Bridge& Current();

    /// The class by its fully qualified name ("android.os.Build$VERSION").
    virtual JavaObject FindClass(const std::string& className) = 0;
    /// A static field of a class; empty when the field holds null.
    virtual JavaObject GetStaticObjectField(const JavaObject& cls, const std::string& name) = 0;
    virtual int GetStaticIntField(const JavaObject& cls, const std::string& name) = 0;

    /// Instance methods; an object result is empty when the method returned null.
    virtual JavaObject CallObjectMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args = {}) = 0;
    virtual bool CallBoolMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args = {}) = 0;
    virtual void CallVoidMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args = {}) = 0;

    /// Static methods of a class.
    virtual bool CallStaticBoolMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args = {}) = 0;
    virtual void CallStaticVoidMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args = {}) = 0;
    virtual int CallStaticIntMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args = {}) = 0;

    /// Whether the user has granted the runtime permission
    /// ("android.permission.READ_EXTERNAL_STORAGE").
    virtual bool CheckSelfPermission(const std::string& permission) = 0;
    /// Asks the user for the permission; the system shows its dialog and the
    /// call returns at once, without the answer.
    virtual void RequestPermission(const std::string& permission) = 0;

protected:
    Bridge();
    /// A reference for `handle` that releases itself through this bridge;
    /// handle 0 gives an empty object (Java's null).
    JavaObject Wrap(std::uint64_t handle) const;
    /// Gives a reference back; called once per handle by JavaObject.
    virtual void ReleaseReference(std::uint64_t handle) noexcept = 0;

private:
    friend class JavaObject;
    std::shared_ptr<detail::BridgeLink> _link;
};

/// Installs a bridge for its own lifetime and then puts back the previous one.
/// The caller keeps ownership of `bridge`, which must outlive this scope.
class ScopedBridge {
public:
    explicit ScopedBridge(Bridge& bridge);
    ~ScopedBridge();
    ScopedBridge(const ScopedBridge&) = delete;
    ScopedBridge& operator=(const ScopedBridge&) = delete;

private:
    Bridge* _previous;
};

}  // namespace obl::android
