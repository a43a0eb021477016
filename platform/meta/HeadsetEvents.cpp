/*
 * Gives the two headset events their single definition for the process.
 */
#include "platform/meta/HeadsetEvents.h"

namespace obl::meta {

Event<> HeadsetEvents::mounted;
Event<> HeadsetEvents::unmounted;

}  // namespace obl::meta
