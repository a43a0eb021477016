/*
 * Blends each eye's image over the video picture, then copies the two results into one wide image.
 * For each eye pixel, Over builds a ray, turns it into the picture's frame, looks up the picture
 * there through Sample and Texel, and adds the two colours in linear light. Without a video the
 * eye images pass through unblended.
 */
#include "hosts/openxr/XrSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace obl::openxr {

namespace {

constexpr float kPi = 3.14159265358979f;

struct SrgbTable {
    std::array<float, 256> linear{};
    SrgbTable() {
        for (std::size_t i = 0; i < linear.size(); ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            linear[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
    }
};
// The table is built on the first call; C++ makes that initialisation happen once even when
// threads race for it.
const SrgbTable& Srgb() {
    static const SrgbTable table;
    return table;
}

// Sums above 1 are clamped before encoding, so the byte cannot wrap. Linear 0.5 encodes to about
// 0.735, which is stored as 188.
std::uint8_t Encode(float linear) {
    const float l = std::clamp(linear, 0.0f, 1.0f);
    const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

struct Linear3 {
    float r, g, b;
};

Linear3 Texel(const view::RgbaImage& p, int x, int y) {
    // C++'s % keeps the sign, hence the added width: at width 4, column -1 becomes 3 and column 4
    // becomes 0.
    x = ((x % p.width) + p.width) % p.width;
    y = std::clamp(y, 0, p.height - 1);
    const std::uint8_t* t = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
    const auto& lin = Srgb().linear;
    return {lin[t[0]], lin[t[1]], lin[t[2]]};
}

// An sRGB image sampled as a compositor samples it: decoded, then bilinear;
// around the sphere horizontally, clamped at the poles.
Linear3 Sample(const view::RgbaImage& p, float u, float vFromTop) {
    // Texel centres lie at half steps. With u = 0 and width 4, x is -0.5, so columns 3 and 0 are
    // mixed equally and the seam does not show.
    const float x = u * static_cast<float>(p.width) - 0.5f;
    const float y = vFromTop * static_cast<float>(p.height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const Linear3 a = Texel(p, x0, y0), b = Texel(p, x0 + 1, y0);
    const Linear3 c = Texel(p, x0, y0 + 1), d = Texel(p, x0 + 1, y0 + 1);
    const auto mix = [&](float pa, float pb, float pc, float pd) {
        return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
}

}  // namespace

view::RgbaImage XrSnapshot::Over(const view::RgbaImage& above, const Video& video, const view::EyeView& eye) {
    view::RgbaImage out = above;
    // Texel takes a remainder by the width, so a picture of no size must not get that far.
    if (video.picture.width <= 0 || video.picture.height <= 0) {
        return out;
    }
    const Vec3 right = eye.orientation * Vec3::Right();
    const Vec3 up = eye.orientation * Vec3::Up();
    const Vec3 forward = eye.orientation * Vec3::Forward();
    const Quat turn = video.rotation.Normalized().Inverse();
    const float tl = std::tan(eye.fov.angleLeft), tr = std::tan(eye.fov.angleRight);
    const float tu = std::tan(eye.fov.angleUp), td = std::tan(eye.fov.angleDown);
    const auto& lin = Srgb().linear;
    for (int y = 0; y < out.height; ++y) {
        // Steps are even in tangents, not angles, as a flat projection needs; row 0 lies at the
        // upper edge.
        const float ty = tu + (td - tu) * (static_cast<float>(y) + 0.5f) / static_cast<float>(out.height);
        for (int x = 0; x < out.width; ++x) {
            const float tx = tl + (tr - tl) * (static_cast<float>(x) + 0.5f) / static_cast<float>(out.width);
            const Vec3 p = turn * (forward + right * tx + up * ty);
            // Only ratios count here, so the ray needs no normalising. Straight ahead gives u =
            // 0.5, and a ray along +x gives 0.75.
            const float u = 0.5f + std::atan2(p.x, p.z) / (2.0f * kPi);
            // Straight up gives vUp = 1, which the flip below turns into the top row, 0.
            const float vUp = 0.5f + std::atan2(p.y, std::sqrt(p.x * p.x + p.z * p.z)) / kPi;
            const Linear3 below = Sample(video.picture, u, 1.0f - vUp);
            std::uint8_t* px = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
            const float keep = 1.0f - static_cast<float>(px[3]) / 255.0f;
            // The upper colour is already premultiplied, so only the video is scaled: alpha 255
            // hides it, alpha 0 keeps it whole.
            px[0] = Encode(lin[px[0]] + below.r * keep);
            px[1] = Encode(lin[px[1]] + below.g * keep);
            px[2] = Encode(lin[px[2]] + below.b * keep);
            px[3] = 255;
        }
    }
    return out;
}

view::RgbaImage XrSnapshot::Compose() const {
    std::array<view::RgbaImage, 2> shown;
    for (std::size_t e = 0; e < 2; ++e) {
        shown[e] = video ? Over(eyes[e], *video, video->eyes[e]) : eyes[e];
    }
    view::RgbaImage out;
    out.width = shown[0].width + shown[1].width;
    out.height = std::max(shown[0].height, shown[1].height);
    // Zero fill matters when heights differ: for eyes 80 and 60 rows high, the second one's last
    // 20 rows stay transparent black.
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    for (int y = 0; y < out.height; ++y) {
        int x0 = 0;
        for (const view::RgbaImage& eye : shown) {
            if (y < eye.height) {
                std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * out.width + x0) * 4],
                            &eye.rgba[static_cast<std::size_t>(y) * eye.width * 4],
                            static_cast<std::size_t>(eye.width) * 4);
            }
            x0 += eye.width;
        }
    }
    return out;
}

}  // namespace obl::openxr
