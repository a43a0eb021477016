#pragma once
// What became of each video's pictures over a run, for `--frame-stats`:
// shown, skipped (never decoded, to catch up with the clock) and late
// (decoded after their time), summed per video file over all its openings.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace obl::media {

struct PictureCounts {
    std::uint64_t shown = 0;
    std::uint64_t skipped = 0;
    std::uint64_t late = 0;
};

class PictureTally {
public:
    static void Add(const std::string& video, const PictureCounts& counts);
    /// "`lead` video NAME: N pictures shown, N skipped, N late", a line per video.
    static std::string Report(const std::string& lead);
    /// The one line a video's counts read as, after "video NAME: ".
    static std::string Describe(const PictureCounts& counts);

private:
    static std::mutex _mutex;
    static std::map<std::string, PictureCounts> _videos;  // Guarded by _mutex.
};

}  // namespace obl::media
