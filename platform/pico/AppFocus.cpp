/*
 * Gives the two focus events their single definition for the process.
 */
#include "platform/pico/AppFocus.h"

namespace obl::pico {

Event<> AppFocus::focusLost;
Event<> AppFocus::focusAcquired;

}  // namespace obl::pico
