#pragma once
// The backing of the panels whose look is ours (question, selection, info
// panels, quizzes, the hourglass, the stoves' stage failure): black, opaque
// enough that white body text keeps 7:1 contrast even over a white video
// frame, blended in linear light as both renderers blend. At 85 % a white
// frame brightens the backing to 15 % linear light and the contrast falls
// to about 5:1; the video's own letters show through as well.

#include "engine/Math.h"

namespace obl {

inline constexpr float kReadablePanelOpacity = 0.93f;
inline constexpr Color kReadablePanelColor{0.0f, 0.0f, 0.0f, kReadablePanelOpacity};

}  // namespace obl
