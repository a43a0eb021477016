#pragma once
// What the desktop host accepts for the video downloader's retry and idle
// settings, whichever way they come: `obl sync --max-retries/--idle-timeout`
// or `obl run --set VideoDownloader.…`. The component itself would take a
// negative count (no attempt at all) or no idle limit; on a command line
// those are typing errors, refused with what the value needs.

#include <string_view>

namespace obl::scenes {

/// A rule for a setting's value and the words for what it needs.
template <class T>
struct SettingCheck {
    bool (*accepts)(T value);
    /// "a whole number from 0 to 1000"
    std::string_view needs;
};

namespace DownloaderLimits {

inline constexpr SettingCheck<int> MaxRetries{[](int n) { return n >= 0 && n <= 1000; },
                                              "a whole number from 0 to 1000"};
inline constexpr SettingCheck<float> IdleTimeoutSeconds{[](float s) { return s > 0.0f; },
                                                        "a positive number of seconds"};

}  // namespace DownloaderLimits

}  // namespace obl::scenes
