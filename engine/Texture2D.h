#pragma once
// A texture built on the CPU, pixel by pixel: 8-bit RGBA, rows from the
// bottom (y = 0) up. SetPixel/SetPixels change the CPU copy; Apply hands it to
// the renderer (the host uploads textures whose revision has changed).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"

namespace obl {

class Texture2D final : public Texture {
public:
    /// A width × height texture, every pixel transparent black. `mipChain` is
    /// recorded for the renderer; the CPU copy holds level 0 only.
    Texture2D(int width, int height, bool mipChain = false);

    bool mipChain() const { return _mipChain; }

    /// Sets one pixel; channels are clamped to 0..1 and stored as bytes.
    /// Pixels outside the texture are ignored.
    void SetPixel(int x, int y, Color color);
    /// The pixel at (x, y); outside the texture the wrap mode picks the
    /// pixel (clamp to the edge, repeat or mirror). Clear for an empty texture.
    Color GetPixel(int x, int y) const;
    /// Replaces all pixels, row by row from the bottom; returns false (and
    /// changes nothing) when the count is not width × height.
    bool SetPixels(std::span<const Color> colors);
    std::vector<Color> GetPixels() const;

    /// Hands the pixels to the renderer.
    void Apply();
    /// Number of Apply calls so far; the renderer uploads when it changes.
    std::uint64_t revision() const { return _revision; }

    /// The CPU copy: width × height × 4 bytes, RGBA, rows from the bottom.
    std::span<const std::uint8_t> RawData() const { return _pixels; }

private:
    int Wrap(int v, int size) const;
    std::size_t PixelIndex(int x, int y) const;
    void Store(std::size_t pixel, Color color);

    bool _mipChain;
    std::vector<std::uint8_t> _pixels;
    std::uint64_t _revision = 0;
};

}  // namespace obl
