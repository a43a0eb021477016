#pragma once
// Turns the OpenXR session's state changes into what the app already
// understands: the session's begin and end calls, the PICO focus events,
// the headset's mount events and the end of the run. FOCUSED gained or lost
// is focus gained or lost; dropping from VISIBLE or FOCUSED to STOPPING or
// IDLE is the headset taken off, and coming back to VISIBLE or FOCUSED from
// there is it put on again. The app starts as the simulated headset does,
// mounted and focused, so the first way up to FOCUSED raises nothing.
// EXITING and LOSS_PENDING end the run normally. Pure: the host feeds it
// the states and carries out what comes back.

#include <vector>

#include <openxr/openxr.h>

namespace obl::openxr {

enum class SessionAction {
    BeginSession,
    EndSession,
    FocusLost,
    FocusGained,
    HeadsetOff,
    HeadsetOn,
    EndRun,
};

const char* ToString(SessionAction action);

class SessionStateTranslator {
public:
    /// What to do, in order, now that the session is in `state`.
    std::vector<SessionAction> Enter(XrSessionState state);

    XrSessionState State() const { return _state; }
    /// Between READY's begin and STOPPING's end: frames are due.
    bool Running() const { return _running; }

private:
    static bool Shown(XrSessionState s) { return s == XR_SESSION_STATE_VISIBLE || s == XR_SESSION_STATE_FOCUSED; }

    XrSessionState _state = XR_SESSION_STATE_UNKNOWN;
    bool _running = false;
    bool _focused = true;
    bool _mounted = true;
    bool _everShown = false;
};

}  // namespace obl::openxr
