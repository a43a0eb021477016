#pragma once
// The sRGB transfer function both renderers blend through: pictures and
// colours are sRGB-encoded, light adds up linearly, so a translucent panel
// over the video is mixed in linear light and stored encoded again (as a
// GPU does with an sRGB target).

#include <array>
#include <cmath>
#include <cstdint>

namespace obl::view {

inline float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

inline float LinearToSrgb(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f; }

/// Table lookups for the software renderer's per-pixel blending.
class LinearLight {
public:
    static const LinearLight& Get() {
        static const LinearLight tables;
        return tables;
    }
    float Linear(std::uint8_t c) const { return _toLinear[c]; }
    /// Linear light 0..1 (clamped) to an sRGB byte, within half a step.
    std::uint8_t Encoded(float l) const {
        const float i = l <= 0.0f ? 0.0f : l >= 1.0f ? static_cast<float>(kSteps) : l * kSteps;
        return _toSrgb[static_cast<std::size_t>(i + 0.5f)];
    }

private:
    static constexpr int kSteps = 16384;
    LinearLight() {
        for (int i = 0; i < 256; ++i) {
            _toLinear[i] = SrgbToLinear(i / 255.0f);
        }
        for (int i = 0; i <= kSteps; ++i) {
            _toSrgb[i] = static_cast<std::uint8_t>(LinearToSrgb(static_cast<float>(i) / kSteps) * 255.0f + 0.5f);
        }
    }
    std::array<float, 256> _toLinear{};
    std::array<std::uint8_t, kSteps + 1> _toSrgb{};
};

}  // namespace obl::view
