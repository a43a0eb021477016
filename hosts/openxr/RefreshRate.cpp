/*
 * Matches a wanted rate against the runtime's list. A rate that was asked for is binding: it is
 * found or the call fails, with no fall back to the preferred ones. Without one, finding neither
 * preferred rate is a success that holds no value.
 */
#include "hosts/openxr/RefreshRate.h"

#include <cmath>
#include <cstdio>

namespace obl::openxr {

namespace {

// Runtimes list rates such as 89.999; a rate counts as listed within this.
constexpr float kSameRate = 0.5f;

std::optional<float> Listed(const std::vector<float>& offered, float rate) {
    for (const float r : offered) {
        if (std::fabs(r - rate) < kSameRate) {
            // Returns the runtime's own number, not the one wanted: 90 against a listed 89.999
            // gives 89.999.
            return r;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<float>> RefreshRate::Choose(const std::vector<float>& offered, std::optional<float> asked) {
    if (asked) {
        if (const std::optional<float> r = Listed(offered, *asked)) {
            return r;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(*asked));
        // Told apart from a list that lacks the rate, since there would be nothing to name after
        // "only".
        if (offered.empty()) {
            return Unexpected(
                "the OpenXR runtime does not let the app choose its refresh rate "
                "(no XR_FB_display_refresh_rate): no " +
                std::string(text) + " Hz");
        }
        return Unexpected("the OpenXR runtime offers no " + std::string(text) + " Hz refresh rate, only " +
                          List(offered));
    }
    // The order is the preference: 90 wins where both are listed.
    for (const float preferred : {90.0f, 72.0f}) {
        if (const std::optional<float> r = Listed(offered, preferred)) {
            return r;
        }
    }
    return std::optional<float>();
}

std::string RefreshRate::List(const std::vector<float>& rates) {
    std::string out;
    for (const float r : rates) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%g", out.empty() ? "" : ", ", static_cast<double>(r));
        out += text;
    }
    return out + " Hz";
}

}  // namespace obl::openxr
