#pragma once
// Pictures the scenes draw for themselves instead of loading image files:
// the dwell ring that fills as the gaze rests, and the round info marker
// with a dark outline that stays visible on bright and on dark video.
// Both are white where they take their Image's colour, with soft edges.
// Each call makes a new picture (a few kilobytes); main thread only.

#include <memory>

namespace obl {
class Texture2D;
}  // namespace obl

namespace obl::scenes {

/// A ring whose hole is kRingHole of its diameter, on clear.
std::shared_ptr<Texture2D> RingPicture();
/// A white disc inside a dark rim, on clear.
std::shared_ptr<Texture2D> MarkerPicture();

/// The ring's hole across, as a share of the whole ring.
constexpr float kRingHole = 0.7f;

}  // namespace obl::scenes
