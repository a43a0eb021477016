#include "engine/RenderTexture.h"

#include <cstddef>

#include "engine/ThreadCheck.h"

namespace obl {

RenderTexture::RenderTexture(int width, int height, int depth) : Texture(width, height), _depth(depth) {}

bool RenderTexture::Create() {
    OBL_ASSERT_MAIN_THREAD();
    if (_created) {
        return true;
    }
    if (width() == 0 || height() == 0) {
        return false;
    }
    _pixels.assign(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()) * 4, 0);
    _created = true;
    return true;
}

bool RenderTexture::SwapPixels(std::vector<std::uint8_t>& pixels) {
    if (!Create() || pixels.size() != _pixels.size()) {
        return false;
    }
    _pixels.swap(pixels);
    return true;
}

void RenderTexture::Release() {
    OBL_ASSERT_MAIN_THREAD();
    _created = false;
    // Give the memory back, not just the size.
    std::vector<std::uint8_t>().swap(_pixels);
}

}  // namespace obl
