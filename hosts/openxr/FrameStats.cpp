/*
 * Files each sample under its phase and works out the figures only when a report is asked for,
 * from a sorted copy, so the record stays in order of arrival and can go on growing.
 */
#include "hosts/openxr/FrameStats.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace obl::openxr {

namespace {

double Quantile(const std::vector<double>& sorted, double q) {
    // The nearest rank: for the median of 4 samples, 0.5 * 3 + 0.5 gives index 2, the third
    // smallest. The list must not be empty, or size() - 1 wraps around.
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

void FrameStats::Add(const std::string& phase, double seconds) { _samples[phase].push_back(seconds); }

std::string FrameStats::Report(const std::string& lead) const {
    std::string out;
    for (const auto& [phase, samples] : _samples) {
        if (samples.empty()) {
            continue;
        }
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        char line[300];
        std::snprintf(line, sizeof line, "%s %s: %zu frames, median %.1f us, p99 %.1f us, max %.1f us\n", lead.c_str(),
                      phase.c_str(), sorted.size(), Quantile(sorted, 0.5) * 1e6, Quantile(sorted, 0.99) * 1e6,
                      sorted.back() * 1e6);
        out += line;
    }
    return out;
}

}  // namespace obl::openxr
