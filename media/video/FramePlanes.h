#pragma once
// A decoded frame's planes as the engine's PlanePicture, without copying:
// the picture holds the frame. Only the layouts the renderers sample as they
// are (YUV 4:2:0 in three planes, 8 or 10 bits); anything else gives null
// and is converted to RGBA instead.

#include <memory>

#include "engine/PlanePicture.h"
#include "media/video/FfmpegHandles.h"

namespace obl::media {

std::shared_ptr<const PlanePicture> FramePlanes(FramePtr& frame);

}  // namespace obl::media
