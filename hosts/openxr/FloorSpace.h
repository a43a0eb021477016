#pragma once
// Where the app's floor (y 0) comes from: the runtime's LOCAL_FLOOR space
// where XR_EXT_local_floor is enabled and offered, else STAGE, else LOCAL
// (which starts at the eyes) raised by a standing height. The system's
// OpenXR headers predate XR_EXT_local_floor; its name and its one space type
// are declared here from the extension's registration.

#include <string>
#include <vector>

#include <openxr/openxr.h>

namespace obl::openxr {

constexpr const char* kLocalFloorExtension = "XR_EXT_local_floor";
constexpr auto kLocalFloorSpace = static_cast<XrReferenceSpaceType>(1000426000);

struct FloorSpace {
    XrReferenceSpaceType type = XR_REFERENCE_SPACE_TYPE_LOCAL;
    /// How far the space's origin is raised to put the floor at y 0.
    float lift = 0.0f;

    static FloorSpace Choose(bool localFloorEnabled, const std::vector<XrReferenceSpaceType>& offered,
                             float standingHeight);
    /// For the log: "LOCAL_FLOOR", "STAGE", or "LOCAL raised by 1.6 m".
    std::string Describe() const;
};

}  // namespace obl::openxr
