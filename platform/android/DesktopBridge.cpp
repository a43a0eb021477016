/*
 * Fails each bridge call with the same JavaError, thrown by one helper, without looking at the
 * arguments.
 */
#include "platform/android/DesktopBridge.h"

namespace obl::android {

namespace {
// The functions below that have a return type rely on [[noreturn]]: they end without a return
// statement, which would be undefined behaviour if this helper ever came back.
[[noreturn]] void NoBridge() { throw JavaError(DesktopBridge::kMessage); }
}  // namespace

// No override here calls Wrap, which is why ReleaseReference can have an empty body.
JavaObject DesktopBridge::FindClass(const std::string&) { NoBridge(); }
JavaObject DesktopBridge::GetStaticObjectField(const JavaObject&, const std::string&) { NoBridge(); }
int DesktopBridge::GetStaticIntField(const JavaObject&, const std::string&) { NoBridge(); }
JavaObject DesktopBridge::CallObjectMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
bool DesktopBridge::CallBoolMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
void DesktopBridge::CallVoidMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
bool DesktopBridge::CallStaticBoolMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
void DesktopBridge::CallStaticVoidMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
int DesktopBridge::CallStaticIntMethod(const JavaObject&, const std::string&, const JavaArgs&) { NoBridge(); }
bool DesktopBridge::CheckSelfPermission(const std::string&) { NoBridge(); }
void DesktopBridge::RequestPermission(const std::string&) { NoBridge(); }

}  // namespace obl::android
