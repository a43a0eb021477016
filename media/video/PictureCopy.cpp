/*
 * Fills a texture from a decoded RGBA picture. PlacePicture first checks that the pixel store has
 * exactly the size its dimensions call for, then swaps stores or lets Sample pick a source pixel
 * for each target pixel. Sample tests no bounds itself and relies on that check.
 */
#include "media/video/PictureCopy.h"

#include <cstddef>
#include <cstring>

namespace obl::media {

namespace {

void Sample(const DecodedPicture& picture, std::uint8_t* out, int width, int height) {
    const std::size_t inStride = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps the row inside the picture: going from 1080 rows to 720, row 719
        // reads row 1078. The product is widened first so that it cannot overflow an int.
        const auto sourceRow = static_cast<std::size_t>((static_cast<long long>(y) * picture.height) / height);
        const std::uint8_t* in = picture.rgba.data() + sourceRow * inStride;
        for (int x = 0; x < width; ++x) {
            const auto sourceColumn = static_cast<std::size_t>((static_cast<long long>(x) * picture.width) / width);
            std::memcpy(out, in + sourceColumn * 4, 4);
            out += 4;
        }
    }
}

}  // namespace

Placed PlacePicture(DecodedPicture& picture, RenderTexture& target) {
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() != bytes || !target.Create()) {
        return Placed::No;
    }
    if (picture.width == target.width() && picture.height == target.height()) {
        return target.SwapPixels(picture.rgba) ? Placed::HandedOver : Placed::No;
    }
    Sample(picture, target.Pixels().data(), target.width(), target.height());
    return Placed::Copied;
}

}  // namespace obl::media
