#include "platform/xr/XRSettings.h"

namespace obl::xr {

XRSettings& XRSettings::Current() {
    static XRSettings settings;
    return settings;
}

}  // namespace obl::xr
