/*
 * Plays the Java side of the bridge in memory: a table maps the handle in each JavaObject to a
 * shared instance, and strings pick the class or member to imitate. A call on a reference first
 * resolves it, because the target's name needs the instance's class, then records itself, which is
 * also where a configured failure strikes, and only then looks up the member and checks its
 * arguments. So a call with an unusable reference leaves no trace in the log, while one to an
 * unknown member does. Results come from the public configuration fields, read at the time of the
 * call.
 */
#include "platform/android/SimulatedBridge.h"

#include <algorithm>

namespace obl::android {

namespace {
std::string Member(const std::string& javaClass, const std::string& name) { return javaClass + "." + name; }
}  // namespace

SimulatedBridge::~SimulatedBridge() = default;

// The key must equal the recorded target exactly, without operation or arguments; a second call
// for the same target replaces the message.
void SimulatedBridge::FailOn(const std::string& target, std::string message) { _failures[target] = std::move(message); }

int SimulatedBridge::WakeLocksHeld() const {
    // Counts locks, not acquires: one lock acquired twice adds 1.
    return static_cast<int>(
        std::count_if(_wakeLocks.begin(), _wakeLocks.end(), [](const auto& w) { return w->acquireCount > 0; }));
}

// Each call gives out a fresh handle, even for an instance already referenced, so two fetches of
// the activity count as two live references to the same state. Numbering starts at 1 because
// handle 0 means an empty JavaObject.
JavaObject SimulatedBridge::NewRef(std::shared_ptr<Instance> instance) {
    const std::uint64_t handle = _nextHandle++;
    _refs.emplace(handle, std::move(instance));
    return Wrap(handle);
}

SimulatedBridge::Instance& SimulatedBridge::Resolve(const JavaObject& ref) const {
    // Must come before the lookup: handles are numbered per bridge, so another bridge's handle 1
    // could match an unrelated instance here.
    if (!ref.BelongsTo(*this)) {
        throw JavaError("java.lang.NullPointerException");
    }
    const auto it = _refs.find(ref.Handle());
    if (it == _refs.end()) {
        throw JavaError("java.lang.NullPointerException");
    }
    return *it->second;
}

SimulatedBridge::Instance& SimulatedBridge::ResolveClass(const JavaObject& ref) const {
    Instance& inst = Resolve(ref);
    if (inst.kind != Kind::Class) {
        throw JavaError("java.lang.IllegalArgumentException: not a class");
    }
    return inst;
}

void SimulatedBridge::Record(const char* operation, const std::string& target, const JavaArgs& args) {
    std::string call = std::string(operation) + " " + target;
    if (!args.empty()) {
        call += "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            call += (i ? ", " : "") + args[i].ToString();
        }
        call += ")";
    }
    // Logged before the failure check, so a call that is made to fail still shows in Calls().
    _calls.push_back(std::move(call));
    if (const auto it = _failures.find(target); it != _failures.end()) {
        throw JavaError(it->second);
    }
}

void SimulatedBridge::ExpectArgs(const std::string& target, const JavaArgs& args, std::vector<ArgKind> kinds) {
    // Comparing the sizes first keeps kinds[i] in range, since a mismatch stops the loop before
    // its first step.
    bool match = args.size() == kinds.size();
    for (std::size_t i = 0; match && i < args.size(); ++i) {
        match = kinds[i] == ArgKind::Text ? args[i].IsText() : args[i].IsInt();
    }
    if (!match) {
        NoSuchMethod(target);
    }
}

// Has to throw on every path: it is declared noreturn, and callers with a result end on it without
// a return statement.
void SimulatedBridge::NoSuchMethod(const std::string& target) {
    throw JavaError("java.lang.NoSuchMethodError: " + target);
}

JavaObject SimulatedBridge::FindClass(const std::string& className) {
    Record("FindClass", className);
    // The presence flag matters only here; a class reference obtained earlier keeps working after
    // it is switched off.
    const bool known = className == kPlayerClass || className == kBuildVersionClass ||
                       (className == kLadeDienstClass && ladeDienstPresent);
    if (!known) {
        throw JavaError("java.lang.ClassNotFoundException: " + className);
    }
    return NewRef(std::make_shared<Instance>(Kind::Class, className));
}

JavaObject SimulatedBridge::GetStaticObjectField(const JavaObject& cls, const std::string& name) {
    const Instance& c = ResolveClass(cls);
    const std::string target = Member(c.javaClass, name);
    Record("GetStaticObjectField", target);
    if (c.javaClass == kPlayerClass && name == kCurrentActivityField) {
        return hasActivity ? NewRef(_activity) : JavaObject();
    }
    throw JavaError("java.lang.NoSuchFieldError: " + target);
}

int SimulatedBridge::GetStaticIntField(const JavaObject& cls, const std::string& name) {
    const Instance& c = ResolveClass(cls);
    const std::string target = Member(c.javaClass, name);
    Record("GetStaticIntField", target);
    if (c.javaClass == kBuildVersionClass && name == "SDK_INT") {
        return sdkInt;
    }
    throw JavaError("java.lang.NoSuchFieldError: " + target);
}

JavaObject SimulatedBridge::CallObjectMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) {
    Instance& o = Resolve(obj);
    const std::string target = Member(o.javaClass, name);
    Record("CallObjectMethod", target, args);
    if (o.kind == Kind::Activity && name == "getSystemService") {
        ExpectArgs(target, args, {ArgKind::Text});
        // An unknown service name yields null, not an exception.
        return args[0].Text() == "power" ? NewRef(_powerManager) : JavaObject();
    }
    if (o.kind == Kind::PowerManager && name == "newWakeLock") {
        ExpectArgs(target, args, {ArgKind::Int, ArgKind::Text});
        auto lock = std::make_shared<Instance>(Kind::WakeLock, kWakeLockClass, args[0].Int(), args[1].Text());
        // The bridge keeps its own share, so a lock still counts as created, and as held if
        // acquired, after the caller has dropped its reference.
        _wakeLocks.push_back(lock);
        return NewRef(std::move(lock));
    }
    NoSuchMethod(target);
}

bool SimulatedBridge::CallBoolMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) {
    const Instance& o = Resolve(obj);
    const std::string target = Member(o.javaClass, name);
    Record("CallBoolMethod", target, args);
    if (o.kind == Kind::WakeLock && name == "isHeld") {
        ExpectArgs(target, args, {});
        return o.acquireCount > 0;
    }
    NoSuchMethod(target);
}

void SimulatedBridge::CallVoidMethod(const JavaObject& obj, const std::string& name, const JavaArgs& args) {
    Instance& o = Resolve(obj);
    const std::string target = Member(o.javaClass, name);
    Record("CallVoidMethod", target, args);
    if (o.kind == Kind::WakeLock && name == "acquire") {
        ExpectArgs(target, args, {});
        ++o.acquireCount;
        return;
    }
    if (o.kind == Kind::WakeLock && name == "release") {
        ExpectArgs(target, args, {});
        // Acquires nest: after two, one release leaves the count at 1 and isHeld still true.
        if (o.acquireCount == 0) {
            throw JavaError("java.lang.RuntimeException: WakeLock under-locked " + o.tag);
        }
        --o.acquireCount;
        return;
    }
    NoSuchMethod(target);
}

bool SimulatedBridge::CallStaticBoolMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) {
    const Instance& c = ResolveClass(cls);
    const std::string target = Member(c.javaClass, name);
    Record("CallStaticBoolMethod", target, args);
    if (c.javaClass == kLadeDienstClass && name == "starte") {
        ExpectArgs(target, args, {});
        // A refused start leaves the flag alone, so a service already running stays running.
        if (starteResult) {
            _serviceRunning = true;
        }
        return starteResult;
    }
    if (c.javaClass == kLadeDienstClass && name == "darfMeldungZeigen") {
        ExpectArgs(target, args, {});
        return showMessageAllowed;
    }
    NoSuchMethod(target);
}

void SimulatedBridge::CallStaticVoidMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) {
    const Instance& c = ResolveClass(cls);
    const std::string target = Member(c.javaClass, name);
    Record("CallStaticVoidMethod", target, args);
    if (c.javaClass == kLadeDienstClass && name == "beende") {
        ExpectArgs(target, args, {});
        _serviceRunning = false;
        return;
    }
    NoSuchMethod(target);
}

int SimulatedBridge::CallStaticIntMethod(const JavaObject& cls, const std::string& name, const JavaArgs& args) {
    const Instance& c = ResolveClass(cls);
    const std::string target = Member(c.javaClass, name);
    Record("CallStaticIntMethod", target, args);
    // No static int method is offered, so even a valid class reference ends in an exception.
    NoSuchMethod(target);
}

bool SimulatedBridge::CheckSelfPermission(const std::string& permission) {
    Record("CheckSelfPermission", permission);
    return IsGranted(permission);
}

void SimulatedBridge::RequestPermission(const std::string& permission) {
    Record("RequestPermission", permission);
    // Repeated requests are listed each time; one failed through FailOn throws above and appears
    // only in Calls().
    _requested.push_back(permission);
    if (grantOnRequest) {
        Grant(permission);
    }
}

// Drops only the table's share: the activity, power manager and wake locks live on in their own
// members, and an unknown handle is ignored.
void SimulatedBridge::ReleaseReference(std::uint64_t handle) noexcept { _refs.erase(handle); }

}  // namespace obl::android
