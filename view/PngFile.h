#pragma once
// Writing pictures as PNG files (libpng). The file appears complete or not
// at all: it is written beside its place and renamed.

#include <optional>
#include <string>

#include "base/Result.h"
#include "view/HeadViewRenderer.h"

namespace obl::view {

class PngFile {
public:
    /// Writes `image` to `path`, or gives the reason it failed.
    [[nodiscard]] static Result<void> Write(const RgbaImage& image, const std::string& path);
    /// Reads an RGBA (or RGB) 8-bit PNG; absent when it is not one.
    static std::optional<RgbaImage> Read(const std::string& path);
};

}  // namespace obl::view
