#pragma once
// The headset SDK's notifications that the user has put the headset on
// (mounted) or taken it off (unmounted). Process-wide; raised on the main
// thread only, by the SDK on a headset and by the host's scripted input or a
// test on the desktop (nothing raises them on its own there). Subscribers
// unsubscribe before they die.

#include "engine/Event.h"
#include "engine/ThreadCheck.h"

namespace obl::meta {

class HeadsetEvents {
public:
    HeadsetEvents() = delete;

    static Event<> mounted;
    static Event<> unmounted;

    static void RaiseMounted() {
        OBL_ASSERT_MAIN_THREAD();
        mounted.Invoke();
    }
    static void RaiseUnmounted() {
        OBL_ASSERT_MAIN_THREAD();
        unmounted.Invoke();
    }
};

}  // namespace obl::meta
