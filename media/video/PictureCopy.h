#pragma once
// Puts a decoded picture into a render texture. At the texture's size the
// picture's store is handed over whole (the decoder writes rows from the
// bottom, as the texture keeps them), so the main thread copies nothing; the
// texture's old store goes back into the picture for reuse. A picture of
// another size is sampled to fit, nearest pixel: that happens only for the few
// pictures decoded before the decoder learnt the texture's size.

#include "engine/RenderTexture.h"
#include "media/video/VideoDecoder.h"

namespace obl::media {

enum class Placed { No, Copied, HandedOver };

/// After HandedOver the picture no longer holds its pixels.
Placed PlacePicture(DecodedPicture& picture, RenderTexture& target);

}  // namespace obl::media
