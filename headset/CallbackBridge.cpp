/*
 * Carries out Java calls through a table of C function pointers, handing the table's user pointer
 * back with each one. A call first makes sure its table entry exists, then passes a zeroed error
 * buffer and, where a result is expected, an output slot, and turns a non-zero status into
 * android::JavaError. Object handles that come back are wrapped as JavaObject only after that
 * status check. The instance and static method calls share one path, Call, and differ in the
 * static flag and in which half of the Answer they read.
 */
#include "headset/CallbackBridge.h"

#include <array>
#include <cstring>
#include <vector>

namespace obl::headset {

namespace {

// Bytes in the error buffer lent to the glue for one call; its size is passed along, so a longer
// message has to be cut by the glue.
constexpr std::size_t kErrorSize = 512;

// A function the glue left out fails like a call that threw, naming itself.
template <typename Fn>
void Require(Fn fn, const char* what) {
    if (!fn) {
        throw android::JavaError(std::string("the Android bridge has no ") + what);
    }
}

// Status 0 is success and any other value, negative ones included, throws. The glue's own message
// wins; if it left the zeroed buffer untouched, `what` stands in, so a silent failure on "getFoo"
// reads "getFoo threw".
void ThrowIfFailed(int status, const std::array<char, kErrorSize>& error, const std::string& what) {
    if (status == 0) {
        return;
    }
    // Bounded by the buffer size: a message that fills all 512 bytes without a terminator gives
    // length 512 and reads nothing beyond.
    const std::size_t length = strnlen(error.data(), error.size());
    throw android::JavaError(length ? std::string(error.data(), length) : what + " threw");
}

}  // namespace

android::JavaObject CallbackBridge::FindClass(const std::string& className) {
    Require(_table.find_class, "find_class");
    std::array<char, kErrorSize> error{};
    std::uint64_t out = 0;
    ThrowIfFailed(_table.find_class(_table.user, className.c_str(), &out, error.data(), error.size()), error,
                  className);
    return Wrap(out);
}

android::JavaObject CallbackBridge::GetStaticObjectField(const android::JavaObject& cls, const std::string& name) {
    Require(_table.get_static_object_field, "get_static_object_field");
    std::array<char, kErrorSize> error{};
    std::uint64_t out = 0;
    ThrowIfFailed(
        _table.get_static_object_field(_table.user, cls.Handle(), name.c_str(), &out, error.data(), error.size()),
        error, name);
    return Wrap(out);
}

int CallbackBridge::GetStaticIntField(const android::JavaObject& cls, const std::string& name) {
    Require(_table.get_static_int_field, "get_static_int_field");
    std::array<char, kErrorSize> error{};
    std::int32_t out = 0;
    ThrowIfFailed(
        _table.get_static_int_field(_table.user, cls.Handle(), name.c_str(), &out, error.data(), error.size()), error,
        name);
    return out;
}

// Throws before returning on failure, so callers see an Answer only from a successful call. `kind`
// tells the glue which result is wanted: Object callers read `object`, Bool and Int callers read
// `number`, Void callers drop both.
CallbackBridge::Answer CallbackBridge::Call(const android::JavaObject& target, bool isStatic, const std::string& name,
                                            const android::JavaArgs& args, Kind kind) {
    Require(_table.call_method, "call_method");
    std::vector<obl_java_arg> cArgs;
    cArgs.reserve(args.size());
    for (const android::JavaArg& arg : args) {
        // The first field tags the entry: 1 for text, 0 for an integer, with the unused field left
        // null or 0. Text goes over as a pointer, not a copy.
        cArgs.push_back(arg.IsText() ? obl_java_arg{1, arg.Text().c_str(), 0} : obl_java_arg{0, nullptr, arg.Int()});
    }
    std::array<char, kErrorSize> error{};
    Answer answer;
    ThrowIfFailed(
        _table.call_method(_table.user, target.Handle(), isStatic ? 1 : 0, name.c_str(), cArgs.data(), cArgs.size(),
                           static_cast<int>(kind), &answer.number, &answer.object, error.data(), error.size()),
        error, name);
    return answer;
}

android::JavaObject CallbackBridge::CallObjectMethod(const android::JavaObject& obj, const std::string& name,
                                                     const android::JavaArgs& args) {
    return Wrap(Call(obj, false, name, args, Kind::Object).object);
}

bool CallbackBridge::CallBoolMethod(const android::JavaObject& obj, const std::string& name,
                                    const android::JavaArgs& args) {
    return Call(obj, false, name, args, Kind::Bool).number != 0;
}

void CallbackBridge::CallVoidMethod(const android::JavaObject& obj, const std::string& name,
                                    const android::JavaArgs& args) {
    Call(obj, false, name, args, Kind::Void);
}

bool CallbackBridge::CallStaticBoolMethod(const android::JavaObject& cls, const std::string& name,
                                          const android::JavaArgs& args) {
    return Call(cls, true, name, args, Kind::Bool).number != 0;
}

void CallbackBridge::CallStaticVoidMethod(const android::JavaObject& cls, const std::string& name,
                                          const android::JavaArgs& args) {
    Call(cls, true, name, args, Kind::Void);
}

int CallbackBridge::CallStaticIntMethod(const android::JavaObject& cls, const std::string& name,
                                        const android::JavaArgs& args) {
    return Call(cls, true, name, args, Kind::Int).number;
}

// A failed query throws instead of counting as a denial; false means the glue answered 0.
bool CallbackBridge::CheckSelfPermission(const std::string& permission) {
    Require(_table.check_self_permission, "check_self_permission");
    std::array<char, kErrorSize> error{};
    std::int32_t granted = 0;
    ThrowIfFailed(_table.check_self_permission(_table.user, permission.c_str(), &granted, error.data(), error.size()),
                  error, permission);
    return granted != 0;
}

// Returning normally means only that the request call succeeded; no grant or denial is reported
// here.
void CallbackBridge::RequestPermission(const std::string& permission) {
    Require(_table.request_permission, "request_permission");
    std::array<char, kErrorSize> error{};
    ThrowIfFailed(_table.request_permission(_table.user, permission.c_str(), error.data(), error.size()), error,
                  permission);
}

// A missing release entry is skipped rather than passed to Require, since an exception leaving a
// noexcept function would end the program.
void CallbackBridge::ReleaseReference(std::uint64_t handle) noexcept {
    if (_table.release) {
        _table.release(_table.user, handle);
    }
}

}  // namespace obl::headset
