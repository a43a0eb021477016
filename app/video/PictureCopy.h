#pragma once
// Puts a decoded picture (rows from the top) into a render texture (rows from
// the bottom). A picture of another size than the texture is sampled to fit,
// nearest pixel; that happens only for the few pictures decoded before the
// decoder learnt the texture's size.

#include "app/video/VideoDecoder.h"
#include "engine/RenderTexture.h"

namespace obl::app {

/// The texture must be created.
void CopyPicture(const DecodedPicture& picture, RenderTexture& target);

}  // namespace obl::app
