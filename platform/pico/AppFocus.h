#pragma once
// The PICO SDK's notifications that the app has lost the input focus (the
// headset was taken off, the system menu opened) or regained it.
// Process-wide; raised on the main thread only, by the SDK on a headset and by
// the host or a test on the desktop. Subscribers unsubscribe before they die.

#include "engine/Event.h"
#include "engine/ThreadCheck.h"

namespace obl::pico {

class AppFocus {
public:
    AppFocus() = delete;

    static Event<> focusLost;
    static Event<> focusAcquired;

    static void RaiseFocusLost() {
        OBL_ASSERT_MAIN_THREAD();
        focusLost.Invoke();
    }
    static void RaiseFocusAcquired() {
        OBL_ASSERT_MAIN_THREAD();
        focusAcquired.Invoke();
    }
};

}  // namespace obl::pico
