#pragma once
// How long the main thread worked per frame, per phase of a sync run
// (fetching the manifest, transferring, verifying), for
// `obl sync --frame-stats`. Main thread only.

#include <map>
#include <string>
#include <vector>

namespace obl::openxr {

class FrameStats {
public:
    void Add(const std::string& phase, double seconds);
    /// One line per phase, "`lead` PHASE: …": frames, median, 99th
    /// percentile and maximum in microseconds; empty when nothing was recorded.
    std::string Report(const std::string& lead = "obl sync: frame work while") const;

private:
    std::map<std::string, std::vector<double>> _samples;
};

}  // namespace obl::openxr
