#pragma once
// Which display refresh rate the app asks for where the runtime lets it
// choose (XR_FB_display_refresh_rate): the one asked for on the command
// line when the runtime lists it, else the highest of 72 and 90 Hz it lists;
// none to ask for otherwise (the runtime's own stays).

#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"

namespace obl::openxr {

class RefreshRate {
public:
    /// The rate to request, or none; fails when the asked-for rate cannot be
    /// had, and the start fails then.
    static Result<std::optional<float>> Choose(const std::vector<float>& offered, std::optional<float> asked);
    /// "60, 72, 90 Hz"
    static std::string List(const std::vector<float>& rates);
};

}  // namespace obl::openxr
