#pragma once
// Which display refresh rate the app asks for where the runtime lets it
// choose (XR_FB_display_refresh_rate): the one asked for on the command
// line when the runtime lists it, else the highest of 72 and 90 Hz it lists;
// none to ask for otherwise (the runtime's own stays).

#include <optional>
#include <string>
#include <vector>

namespace obl::openxr {

struct RefreshRate {
    /// The rate to request, or none.
    std::optional<float> chosen;
    /// Why the asked-for rate cannot be had; the start fails then.
    std::optional<std::string> error;

    static RefreshRate Choose(const std::vector<float>& offered, std::optional<float> asked);
    /// "60, 72, 90 Hz"
    static std::string List(const std::vector<float>& rates);
};

}  // namespace obl::openxr
