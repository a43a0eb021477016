#pragma once

#include "engine/Clock.h"

namespace obl {

/// Time that moves only when told to. Tests advance it between frames, so
/// a minute of waiting costs one call.
class ManualClock final : public Clock {
public:
    double Now() const override { return _now; }
    /// Moves time forward; negative amounts are ignored.
    void Advance(double seconds) {
        if (seconds > 0) {
            _now += seconds;
        }
    }

private:
    double _now = 0.0;
};

}  // namespace obl
