/*
 * Reports the standard steady clock in seconds; its epoch is unspecified, so only differences
 * between readings mean anything.
 */
#pragma once

#include <chrono>

#include "engine/Clock.h"

namespace obl {

/// Real monotonic time.
class SteadyClock final : public Clock {
public:
    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

}  // namespace obl
