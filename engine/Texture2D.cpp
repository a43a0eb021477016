/*
 * Stores colours as four bytes per pixel in one row-major array and converts them back to floats
 * on reading. Single and bulk writes share Store, while reads pass their coordinates through Wrap
 * first. Writing does not touch the revision; Apply must follow for a change to be noticed by it.
 */
#include "engine/Texture2D.h"

#include <cmath>
#include <cstddef>

#include "engine/ThreadCheck.h"

namespace obl {

namespace {
// Rounds to the nearest byte rather than truncating: 0.5 becomes 127.5 and is stored as 128, which
// reads back as about 0.502.
std::uint8_t ToByte(float channel) { return static_cast<std::uint8_t>(std::lround(Clamp01(channel) * 255.0f)); }
float FromByte(std::uint8_t b) { return static_cast<float>(b) / 255.0f; }
}  // namespace

// The buffer is sized from the base class accessors, not the parameters, because the base has
// already turned negative sizes into 0; a negative int cast to size_t would be huge.
Texture2D::Texture2D(int width, int height, bool mipChain)
    : Texture(width, height)
    , _mipChain(mipChain)
    , _pixels(static_cast<std::size_t>(this->width()) * static_cast<std::size_t>(this->height()) * 4, 0) {}

int Texture2D::Wrap(int v, int size) const {
    switch (wrapMode) {
        case TextureWrapMode::Clamp:
            return v < 0 ? 0 : (v >= size ? size - 1 : v);
        case TextureWrapMode::Repeat:
            // The % operator keeps the sign of v, hence the second step: for size 4, -1 gives (-1
            // + 4) % 4 = 3.
            return ((v % size) + size) % size;
        case TextureWrapMode::Mirror: {
            // One period is the row forwards and then backwards, repeating the edge pixel: for
            // size 4, 4 maps to 3, and -1 becomes 7 and maps to 0.
            const int period = 2 * size;
            const int m = ((v % period) + period) % period;
            return m < size ? m : period - 1 - m;
        }
    }
    return 0;
}

std::size_t Texture2D::PixelIndex(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x);
}

void Texture2D::Store(std::size_t pixel, Color c) {
    std::uint8_t* p = &_pixels[pixel * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

void Texture2D::SetPixel(int x, int y, Color c) {
    OBL_ASSERT_MAIN_THREAD();
    // Writes do not follow the wrap mode, unlike GetPixel.
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return;
    }
    Store(PixelIndex(x, y), c);
}

Color Texture2D::GetPixel(int x, int y) const {
    // Must come before Wrap, which would take a remainder by zero or return an index into an empty
    // buffer.
    if (width() == 0 || height() == 0) {
        return Color::Clear();
    }
    const std::uint8_t* p = &_pixels[PixelIndex(Wrap(x, width()), Wrap(y, height())) * 4];
    return {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), FromByte(p[3])};
}

bool Texture2D::SetPixels(std::span<const Color> colors) {
    OBL_ASSERT_MAIN_THREAD();
    // The buffer counts bytes, four to a colour. Checking before the loop keeps a rejected call
    // from writing anything.
    if (colors.size() * 4 != _pixels.size()) {
        return false;
    }
    for (std::size_t p = 0; p < colors.size(); ++p) {
        Store(p, colors[p]);
    }
    return true;
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    out.reserve(_pixels.size() / 4);
    for (int y = 0; y < height(); ++y) {
        for (int x = 0; x < width(); ++x) {
            out.push_back(GetPixel(x, y));
        }
    }
    return out;
}

void Texture2D::Apply() {
    OBL_ASSERT_MAIN_THREAD();
    ++_revision;
}

}  // namespace obl
