/*
 * Compares each reported state with the one before and with a few flags, and lists what follows
 * from the change. Losses come first, then gains, then the session's own calls, so the app hears
 * of lost focus or a headset taken off before the session ends. Every state has to be fed in, in
 * order, since the flags depend on the path taken.
 */
#include "hosts/openxr/SessionStateTranslator.h"

namespace obl::openxr {

const char* ToString(SessionAction action) {
    switch (action) {
        case SessionAction::BeginSession:
            return "begin session";
        case SessionAction::EndSession:
            return "end session";
        case SessionAction::FocusLost:
            return "focus lost";
        case SessionAction::FocusGained:
            return "focus gained";
        case SessionAction::HeadsetOff:
            return "headset off";
        case SessionAction::HeadsetOn:
            return "headset on";
        case SessionAction::EndRun:
            return "end run";
    }
    return "?";
}

std::vector<SessionAction> SessionStateTranslator::Enter(XrSessionState state) {
    std::vector<SessionAction> actions;
    const XrSessionState was = _state;
    _state = state;
    // A repeated state yields nothing, so a second READY cannot begin the session twice.
    if (state == was) {
        return actions;
    }
    if (was == XR_SESSION_STATE_FOCUSED && _focused) {
        _focused = false;
        actions.push_back(SessionAction::FocusLost);
    }
    const bool off = state == XR_SESSION_STATE_STOPPING || state == XR_SESSION_STATE_IDLE;
    // _everShown keeps the IDLE of a normal start from counting as taken off; _mounted keeps
    // STOPPING followed by IDLE from reporting it twice.
    if (off && _mounted && _everShown) {
        _mounted = false;
        actions.push_back(SessionAction::HeadsetOff);
    }
    // Coming back through VISIBLE to FOCUSED gives headset on at the first step and focus gained
    // at the second.
    if (Shown(state)) {
        if (!_mounted) {
            _mounted = true;
            actions.push_back(SessionAction::HeadsetOn);
        }
        // The first time up the app is already focused, as it starts.
        if (state == XR_SESSION_STATE_FOCUSED && !_focused) {
            _focused = true;
            actions.push_back(SessionAction::FocusGained);
        }
        _everShown = true;
    }
    switch (state) {
        case XR_SESSION_STATE_READY:
            _running = true;
            actions.push_back(SessionAction::BeginSession);
            break;
        case XR_SESSION_STATE_STOPPING:
            _running = false;
            actions.push_back(SessionAction::EndSession);
            break;
        case XR_SESSION_STATE_EXITING:
        case XR_SESSION_STATE_LOSS_PENDING:
            actions.push_back(SessionAction::EndRun);
            break;
        default:
            break;
    }
    return actions;
}

}  // namespace obl::openxr
