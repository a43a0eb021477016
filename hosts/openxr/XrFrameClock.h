#pragma once
// The engine's clock in an OpenXR run: while frames come, the runtime's
// predicted display time of the frame being made; while the session is not
// running (before it starts, while the headset is off), real time goes on.
// Never goes back. Main thread only.

#include <optional>

#include "engine/Clock.h"
#include "engine/SteadyClock.h"

namespace obl::openxr {

class XrFrameClock final : public Clock {
public:
    double Now() const override { return _now; }
    /// Before a frame: its predicted display time (seconds on the runtime's
    /// clock), or absent while no frames come.
    void Tick(std::optional<double> displaySeconds);

private:
    SteadyClock _real;
    double _lastReal = _real.Now();
    double _now = 0.0;
    /// Runtime time minus engine time; set anew when frames resume.
    std::optional<double> _offset;
};

}  // namespace obl::openxr
