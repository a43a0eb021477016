/*
 * Joins two time sources through an offset, so that switching between them causes no jump.
 */
#include "hosts/openxr/XrFrameClock.h"

namespace obl::openxr {

void XrFrameClock::Tick(std::optional<double> displaySeconds) {
    const double real = _real.Now();
    const double realStep = real - _lastReal;
    _lastReal = real;
    if (!displaySeconds) {
        _now += realStep;
        _offset.reset();
        return;
    }
    // With _now 5 and an offset of 100, a display time of 104 would give 4; the offset becomes 99
    // and time holds at 5.
    if (!_offset || *displaySeconds - *_offset < _now) {
        _offset = *displaySeconds - _now;
    }
    _now = *displaySeconds - *_offset;
}

}  // namespace obl::openxr
