#include "scenes/GeneratedPictures.h"

#include <cmath>
#include <functional>

#include "engine/Math.h"
#include "engine/Texture2D.h"

namespace obl::scenes {

namespace {

constexpr int kSize = 128;
// The marker's dark rim, as a share of its radius.
constexpr float kRim = 0.22f;
constexpr Color kRimColor{0.08f, 0.1f, 0.14f, 1.0f};

// How much of a texel lies within radius r of the centre (one texel of soft edge).
float Inside(float distance, float r) { return Clamp01(r - distance + 0.5f); }

// A square picture drawn texel by texel from each texel's distance to the
// centre, in texels.
std::shared_ptr<Texture2D> Round(const std::function<Color(float distance, float radius)>& shade) {
    auto picture = std::make_shared<Texture2D>(kSize, kSize, false);
    picture->wrapMode = TextureWrapMode::Clamp;
    picture->filterMode = FilterMode::Bilinear;
    const float centre = kSize / 2.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            const float dy = static_cast<float>(y) + 0.5f - centre;
            picture->SetPixel(x, y, shade(std::sqrt(dx * dx + dy * dy), centre - 1.0f));
        }
    }
    picture->Apply();
    return picture;
}

}  // namespace

std::shared_ptr<Texture2D> RingPicture() {
    return Round([](float d, float r) {
        const float a = Inside(d, r) * (1.0f - Inside(d, r * kRingHole));
        return Color{1.0f, 1.0f, 1.0f, a};
    });
}

std::shared_ptr<Texture2D> MarkerPicture() {
    return Round([](float d, float r) {
        const float light = Inside(d, r * (1.0f - kRim));
        const auto mix = [light](float rim) { return light + rim * (1.0f - light); };
        return Color{mix(kRimColor.r), mix(kRimColor.g), mix(kRimColor.b), Inside(d, r)};
    });
}

}  // namespace obl::scenes
