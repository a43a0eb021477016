/*
 * Tracks the bridge in use through one static pointer that ScopedBridge swaps, and ties each
 * JavaObject to its bridge through a shared link.
 */
#include "platform/android/Bridge.h"

#include "engine/ThreadCheck.h"
#include "platform/android/DesktopBridge.h"

namespace obl::android {

namespace {
Bridge*& Installed() {
    static Bridge* bridge = nullptr;
    return bridge;
}
}  // namespace

Bridge::Bridge() : _link(std::make_shared<detail::BridgeLink>(detail::BridgeLink{this})) {}

// The derived part is already destroyed here, so references must no longer find a bridge to call.
Bridge::~Bridge() { _link->bridge = nullptr; }

Bridge& Bridge::Current() {
    OBL_ASSERT_MAIN_THREAD();
    if (Bridge* b = Installed()) {
        return *b;
    }
    static DesktopBridge desktop;
    return desktop;
}

JavaObject Bridge::Wrap(std::uint64_t handle) const {
    OBL_ASSERT_MAIN_THREAD();
    if (handle == 0) {
        return {};
    }
    return JavaObject(_link, handle);
}

// Nested scopes must end in reverse order, since each restores the pointer it saw.
ScopedBridge::ScopedBridge(Bridge& bridge) : _previous(Installed()) { Installed() = &bridge; }

ScopedBridge::~ScopedBridge() { Installed() = _previous; }

}  // namespace obl::android
