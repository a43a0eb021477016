/*
 * Answers the system queries from one process-wide state record. Each query throws if its own
 * failure message is set and otherwise returns the stored value, so one can fail while the others
 * work. The scoped simulation swaps the whole record, so nested scopes must end in reverse order.
 */
#include "platform/pico/PicoSettings.h"

#include <utility>

#include "engine/ThreadCheck.h"
#include "platform/pico/PicoError.h"

namespace obl::pico {

namespace {
// Presence alone decides, whatever the message says.
void ThrowIfFailing(const std::optional<std::string>& failure) {
    if (failure) {
        throw PicoError(*failure);
    }
}
}  // namespace

std::string ToString(ActiveInputDevice device) {
    switch (device) {
        case ActiveInputDevice::Head:
            return "Head";
        case ActiveInputDevice::Controller:
            return "Controller";
        case ActiveInputDevice::HandTracking:
            return "HandTracking";
    }
    return std::to_string(static_cast<int>(device));
}

std::string ToString(ControllerDevice device) {
    switch (device) {
        case ControllerDevice::Unknown:
            return "Unknown";
        case ControllerDevice::Neo3:
            return "Neo3";
        case ControllerDevice::PICO4:
            return "PICO4";
    }
    // A number without a name comes out in digits: 7 gives "7".
    return std::to_string(static_cast<int>(device));
}

PicoSystemState& PicoSettings::Simulated() {
    OBL_ASSERT_MAIN_THREAD();
    // Created on first use and later only assigned into, so references to it stay valid across
    // simulations.
    static PicoSystemState state;
    return state;
}

bool PicoSettings::IsHandTrackingEnabled() {
    OBL_ASSERT_MAIN_THREAD();
    const PicoSystemState& s = Simulated();
    ThrowIfFailing(s.handTrackingFailure);
    return s.handTrackingEnabled;
}

ActiveInputDevice PicoSettings::GetActiveInputDevice() {
    OBL_ASSERT_MAIN_THREAD();
    const PicoSystemState& s = Simulated();
    ThrowIfFailing(s.activeInputFailure);
    return s.activeInputDevice;
}

ControllerDevice PicoSettings::GetControllerDeviceType() {
    OBL_ASSERT_MAIN_THREAD();
    const PicoSystemState& s = Simulated();
    ThrowIfFailing(s.controllerDeviceFailure);
    return s.controllerDevice;
}

ScopedPicoSimulation::ScopedPicoSimulation(PicoSystemState state)
    : _previous(std::exchange(PicoSettings::Simulated(), std::move(state))) {}

// References obtained through state() now read the restored values.
ScopedPicoSimulation::~ScopedPicoSimulation() { PicoSettings::Simulated() = std::move(_previous); }

}  // namespace obl::pico
