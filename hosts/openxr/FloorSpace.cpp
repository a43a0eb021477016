/*
 * Walks down a fixed order of preference and pairs the space it settles on with its lift; Describe
 * later words that choice from the type, reading the lift only for LOCAL.
 */
#include "hosts/openxr/FloorSpace.h"

#include <algorithm>
#include <cstdio>

namespace obl::openxr {

FloorSpace FloorSpace::Choose(bool localFloorEnabled, const std::vector<XrReferenceSpaceType>& offered,
                              float standingHeight) {
    const auto has = [&](XrReferenceSpaceType t) {
        return std::find(offered.begin(), offered.end(), t) != offered.end();
    };
    if (localFloorEnabled && has(kLocalFloorSpace)) {
        return {kLocalFloorSpace, 0.0f};
    }
    if (has(XR_REFERENCE_SPACE_TYPE_STAGE)) {
        return {XR_REFERENCE_SPACE_TYPE_STAGE, 0.0f};
    }
    // Taken without a look at the list, as OpenXR requires runtimes to have LOCAL.
    return {XR_REFERENCE_SPACE_TYPE_LOCAL, standingHeight};
}

std::string FloorSpace::Describe() const {
    if (type == kLocalFloorSpace) {
        return "LOCAL_FLOOR";
    }
    if (type == XR_REFERENCE_SPACE_TYPE_STAGE) {
        return "STAGE";
    }
    char text[48];
    // Two significant digits: 1.68 is logged as 1.7.
    std::snprintf(text, sizeof text, "LOCAL raised by %.2g m", static_cast<double>(lift));
    return text;
}

}  // namespace obl::openxr
