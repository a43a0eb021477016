#include "experience/ExperienceState.h"

#include <cstdint>

#include "engine/ThreadCheck.h"
#include "engine/VideoPlayer.h"

namespace obl {

namespace {

// One and a half frames at 30 fps, for a player that knows no frame rate.
constexpr double kMarginWithoutFrameRate = 0.0495;

}  // namespace

bool ExperienceState::IsNearTheEnd(const VideoPlayer& vp) {
    OBL_ASSERT_MAIN_THREAD();
    const std::uint64_t frames = vp.frameCount();
    const std::int64_t frame = vp.frame();
    if (frames >= 3 && frame >= 0 && static_cast<std::uint64_t>(frame) >= frames - 2) {
        return true;
    }
    const double length = vp.length();
    if (length <= 0.0) {
        return false;
    }
    const float rate = vp.frameRate();
    const double margin = rate > 0.0f ? 1.5 / static_cast<double>(rate) : kMarginWithoutFrameRate;
    return vp.time() >= length - margin;
}

}  // namespace obl
