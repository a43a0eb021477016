/*
 * Sums picture counts per video name under one lock, so Add and Report may run on different
 * threads. Describe touches no shared state, which lets Report call it while holding the lock.
 */
#include "media/video/PictureTally.h"

namespace obl::media {

std::mutex PictureTally::_mutex;
std::map<std::string, PictureCounts> PictureTally::_videos;

void PictureTally::Add(const std::string& video, const PictureCounts& counts) {
    std::lock_guard lock(_mutex);
    // A name not met before starts from zeros.
    PictureCounts& sum = _videos[video];
    sum.shown += counts.shown;
    sum.skipped += counts.skipped;
    sum.late += counts.late;
}

std::string PictureTally::Describe(const PictureCounts& counts) {
    return std::to_string(counts.shown) + " pictures shown, " + std::to_string(counts.skipped) + " skipped, " +
           std::to_string(counts.late) + " late";
}

std::string PictureTally::Report(const std::string& lead) {
    std::lock_guard lock(_mutex);
    std::string out;
    // The map gives the lines in name order.
    for (const auto& [video, counts] : _videos) {
        out += lead + " video " + video + ": " + Describe(counts) + "\n";
    }
    return out;
}

}  // namespace obl::media
