/*
 * Checks a decoded picture against its buffer, then writes it upside down into the texture's
 * pixels, row by row when the sizes match and pixel by pixel otherwise.
 */
#include "app/video/PictureCopy.h"

#include <cstddef>
#include <cstring>

namespace obl::app {

namespace {

void CopyFlipped(const DecodedPicture& picture, std::uint8_t* out) {
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    const auto height = static_cast<std::size_t>(picture.height);
    for (std::size_t row = 0; row < height; ++row) {
        std::memcpy(out + (height - 1 - row) * stride, picture.rgba.data() + row * stride, stride);
    }
}

void SampleFlipped(const DecodedPicture& picture, std::uint8_t* out, int width, int height) {
    const std::size_t inStride = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < height; ++y) {
        // Scales the mirrored row to the picture's height, rounding down: with 4 picture rows and
        // 2 texture rows, y = 0 reads row 2 and y = 1 reads row 0. The result stays below
        // picture.height.
        const auto sourceRow =
            static_cast<std::size_t>((static_cast<long long>(height - 1 - y) * picture.height) / height);
        const std::uint8_t* in = picture.rgba.data() + sourceRow * inStride;
        for (int x = 0; x < width; ++x) {
            const auto sourceColumn = static_cast<std::size_t>((static_cast<long long>(x) * picture.width) / width);
            std::memcpy(out, in + sourceColumn * 4, 4);
            out += 4;
        }
    }
}

}  // namespace

void CopyPicture(const DecodedPicture& picture, RenderTexture& target) {
    auto pixels = target.Pixels();
    const std::size_t wanted = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    // Both copies trust width and height, so a buffer shorter than these claim must stop here or
    // they would read past its end.
    if (pixels.empty() || picture.rgba.size() < wanted || picture.width <= 0 || picture.height <= 0) {
        return;
    }
    if (picture.width == target.width() && picture.height == target.height()) {
        CopyFlipped(picture, pixels.data());
    } else {
        SampleFlipped(picture, pixels.data(), target.width(), target.height());
    }
}

}  // namespace obl::app
