#pragma once
// The engine's clocks for the current frame. Written by the engine at the
// start of each frame, read by everyone (main thread only).

#include <cstdint>

namespace obl {

struct Time {
    /// Scaled seconds since start: stands still at time scale 0.
    double time = 0.0;
    /// Real seconds since the engine started, whatever the time scale.
    double realtimeSinceStartup = 0.0;
    /// Scaled duration of the last frame (unscaledDeltaTime × timeScale).
    float deltaTime = 0.0f;
    /// Real duration of the last frame.
    float unscaledDeltaTime = 0.0f;
    /// Multiplier of scaled time; 0 pauses it. Never negative.
    float timeScale = 1.0f;
    /// Number of the current frame; the first frame is 1.
    std::uint64_t frameCount = 0;
};

}  // namespace obl
