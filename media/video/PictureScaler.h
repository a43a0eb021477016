#pragma once
// Converts decoded pictures to what textures take: RGBA, rows from the
// bottom, at the size asked for (scaled when it differs), honouring the
// picture's colour space and range. Keeps its FFmpeg scaler between pictures
// of the same shape. Used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/FfmpegHandles.h"

namespace obl::media {

class PictureScaler {
public:
    /// Fills `rgba` (resized to width × height × 4). On failure `error()` has
    /// FFmpeg's text.
    bool Convert(const AVFrame& picture, int width, int height, std::vector<std::uint8_t>& rgba);
    const std::string& error() const { return _error; }

private:
    // The scaler is made again when the picture or the wanted size changes.
    struct Shape {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        int width = 0;
        int height = 0;
        bool operator==(const Shape&) const = default;
    };

    bool Ensure(const AVFrame& picture, int width, int height);

    ScalerPtr _scaler;
    Shape _shape;
    std::string _error;
};

}  // namespace obl::media
