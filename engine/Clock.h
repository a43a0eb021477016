#pragma once
// Source of real time for the engine. The host uses SteadyClock; tests use
// ManualClock and step frames by hand.

namespace obl {

class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since an arbitrary fixed origin; never decreases.
    virtual double Now() const = 0;
};

}  // namespace obl
