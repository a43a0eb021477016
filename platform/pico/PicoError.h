#pragma once
// What a failing PICO SDK query throws (the SDK's service not bound yet, the
// system refusing the call).

#include <stdexcept>

namespace obl::pico {

class PicoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace obl::pico
