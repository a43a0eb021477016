/*
 * Holds the one settings object, built on first use; Reset assigns into it, so references stay
 * valid.
 */
#include "platform/xr/XRSettings.h"

#include "engine/ThreadCheck.h"

namespace obl::xr {

XRSettings& XRSettings::Current() {
    OBL_ASSERT_MAIN_THREAD();
    static XRSettings settings;
    return settings;
}

}  // namespace obl::xr
