#pragma once
// The bridge of a platform without Android: every call throws
// JavaError("no Android bridge") so that callers take their "without it"
// path and log why. It never hands out a reference.

#include "platform/android/Bridge.h"

namespace obl::android {

class DesktopBridge final : public Bridge {
public:
    static constexpr const char* kMessage = "no Android bridge";

    DesktopBridge() = default;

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
    void ReleaseReference(std::uint64_t) noexcept override {}
};

}  // namespace obl::android
