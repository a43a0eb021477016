#pragma once
// The Android bridge over the platform glue's function table
// (obl_android_bridge in obl_headset.h): every call goes to the glue, a Java
// exception it reports comes back as JavaError with the exception's text, and
// every reference it handed out is given back once. Main thread only, as the
// bridge is.

#include "headset/obl_headset.h"
#include "platform/android/Bridge.h"

namespace obl::headset {

class CallbackBridge : public android::Bridge {
public:
    explicit CallbackBridge(const obl_android_bridge& table) : _table(table) {}

    android::JavaObject FindClass(const std::string& className) override;
    android::JavaObject GetStaticObjectField(const android::JavaObject& cls, const std::string& name) override;
    int GetStaticIntField(const android::JavaObject& cls, const std::string& name) override;
    android::JavaObject CallObjectMethod(const android::JavaObject& obj, const std::string& name,
                                         const android::JavaArgs& args) override;
    bool CallBoolMethod(const android::JavaObject& obj, const std::string& name,
                        const android::JavaArgs& args) override;
    void CallVoidMethod(const android::JavaObject& obj, const std::string& name,
                        const android::JavaArgs& args) override;
    bool CallStaticBoolMethod(const android::JavaObject& cls, const std::string& name,
                              const android::JavaArgs& args) override;
    void CallStaticVoidMethod(const android::JavaObject& cls, const std::string& name,
                              const android::JavaArgs& args) override;
    int CallStaticIntMethod(const android::JavaObject& cls, const std::string& name,
                            const android::JavaArgs& args) override;
    bool CheckSelfPermission(const std::string& permission) override;
    void RequestPermission(const std::string& permission) override;

private:
    enum class Kind { Void = 0, Bool = 1, Int = 2, Object = 3 };
    struct Answer {
        std::int32_t number = 0;
        std::uint64_t object = 0;
    };

    Answer Call(const android::JavaObject& target, bool isStatic, const std::string& name,
                const android::JavaArgs& args, Kind kind);
    void ReleaseReference(std::uint64_t handle) noexcept override;

    obl_android_bridge _table;
};

}  // namespace obl::headset
