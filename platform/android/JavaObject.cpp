/*
 * Moves and releases references so that a handle goes back to its bridge at most once.
 */
#include "platform/android/JavaObject.h"

#include <utility>

#include "engine/ThreadCheck.h"
#include "platform/android/Bridge.h"

namespace obl::android {

JavaObject::JavaObject(JavaObject&& other) noexcept
    : _link(std::move(other._link)), _handle(std::exchange(other._handle, 0)) {}

JavaObject& JavaObject::operator=(JavaObject&& other) noexcept {
    if (this != &other) {
        // The reference held so far must go back before its handle is overwritten.
        Release();
        _link = std::move(other._link);
        _handle = std::exchange(other._handle, 0);
    }
    return *this;
}

bool JavaObject::BelongsTo(const Bridge& bridge) const {
    const auto link = _link.lock();
    return _handle != 0 && link && link->bridge == &bridge;
}

void JavaObject::Release() noexcept {
    OBL_ASSERT_MAIN_THREAD();
    // The object is emptied before the bridge is called, so a second Release, such as the
    // destructor's, finds handle 0.
    const std::uint64_t handle = std::exchange(_handle, 0);
    const auto link = _link.lock();
    _link.reset();
    if (handle != 0 && link && link->bridge) {
        link->bridge->ReleaseReference(handle);
    }
}

}  // namespace obl::android
