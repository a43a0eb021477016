#pragma once
// The PICO SDK's system queries: the hand-tracking setting, the active input
// device and the controller device type. Every query may throw PicoError;
// callers decide their fallback.
//
// The values come from a process-wide simulated system state that the host
// and tests set (Simulated(); ScopedPicoSimulation restores it). Its default
// is "no PICO headset": hand tracking off, the head as the active input
// device, an unknown controller type, no failures. Main thread only.

#include <optional>
#include <string>

namespace obl::pico {

/// The SDK's numbering; the values are what the system reports.
enum class ActiveInputDevice { Head = 0, Controller = 1, HandTracking = 2 };

/// The SDK's controller device numbering. Only the two models the app shows
/// have names; any other number may come back and is kept as it is.
enum class ControllerDevice : int { Unknown = 0, Neo3 = 5, PICO4 = 6 };

/// "Head", "Controller" or "HandTracking".
std::string ToString(ActiveInputDevice device);
/// "Unknown", "Neo3", "PICO4", or the decimal number for an unnamed type.
std::string ToString(ControllerDevice device);

/// What the simulated system reports. A failure message, when set, makes
/// that query throw PicoError with it.
struct PicoSystemState {
    bool handTrackingEnabled = false;
    ActiveInputDevice activeInputDevice = ActiveInputDevice::Head;
    ControllerDevice controllerDevice = ControllerDevice::Unknown;
    std::optional<std::string> handTrackingFailure;
    std::optional<std::string> activeInputFailure;
    std::optional<std::string> controllerDeviceFailure;
};

class PicoSettings {
public:
    PicoSettings() = delete;

    /// Whether hand tracking is switched on in the system settings.
    static bool IsHandTrackingEnabled();
    static ActiveInputDevice GetActiveInputDevice();
    static ControllerDevice GetControllerDeviceType();

    /// The simulated system state, for the host and tests to change.
    static PicoSystemState& Simulated();
};

/// Replaces the simulated system state for its lifetime and then restores the
/// previous one.
class ScopedPicoSimulation {
public:
    explicit ScopedPicoSimulation(PicoSystemState state = {});
    ~ScopedPicoSimulation();
    ScopedPicoSimulation(const ScopedPicoSimulation&) = delete;
    ScopedPicoSimulation& operator=(const ScopedPicoSimulation&) = delete;

    PicoSystemState& state() { return PicoSettings::Simulated(); }

private:
    PicoSystemState _previous;
};

}  // namespace obl::pico
