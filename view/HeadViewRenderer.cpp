#include "view/HeadViewRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/JoiningThread.h"
#include "view/LinearLight.h"

namespace obl::view {

namespace {

struct Rgb {
    float r, g, b;
};

// Two 8-bit channels per 16-bit lane (red and blue, green and alpha), so one
// multiply weighs two channels: w runs from 0 (all of a) to 256 (all of b).
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ga << 8);
}

inline std::uint32_t Load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// The 360° picture's texel position in 16.16 fixed point: u wraps around,
// v is clamped at the top and bottom rows.
struct TexelPos {
    std::int64_t x;
    std::int64_t y;
};

// Down the column first, then across the row, each weighing truncated: the
// order both paths keep, so that every CPU shows the same bytes.
inline std::uint32_t PortableBilinear(std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                                      std::uint32_t bottomRight, std::uint32_t wx, std::uint32_t wy) {
    return Lerp(Lerp(topLeft, bottomLeft, wy), Lerp(topRight, bottomRight, wy), wx);
}

#if defined(__SSE2__)
// Both texels of a row in one load, all four channels of both at once.
inline std::uint32_t Sse2Bilinear(const std::uint8_t* top, const std::uint8_t* bottom, std::uint32_t wx,
                                  std::uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
    const __m128i vw = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i vk = _mm_set1_epi16(static_cast<short>(256 - wy));
    const __m128i column = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, vk), _mm_mullo_epi16(b, vw)), 8);
    // Lanes 0..3 weigh the left texel, 4..7 the right one.
    __m128i weights = _mm_cvtsi32_si128(static_cast<int>((wx << 16) | (256 - wx)));
    weights = _mm_unpacklo_epi16(weights, weights);
    weights = _mm_unpacklo_epi32(weights, weights);
    __m128i h = _mm_mullo_epi16(column, weights);
    h = _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
}
#endif

// Two neighbouring texels of a row and the two below them.
template <PixelPath Path>
inline std::uint32_t Bilinear(const std::uint8_t* top, const std::uint8_t* bottom, std::uint32_t wx, std::uint32_t wy) {
#if defined(__SSE2__)
    if constexpr (Path == PixelPath::Simd) {
        return Sse2Bilinear(top, bottom, wx, wy);
    }
#endif
    return PortableBilinear(Load(top), Load(top + 4), Load(bottom), Load(bottom + 4), wx, wy);
}

// Bilinear in fixed point on packed pixels, wrapping around horizontally:
// the 360° picture's sampling.
template <PixelPath Path>
inline std::uint32_t SampleWrapped(const std::uint8_t* rgba, int width, int height, TexelPos t) {
    const std::int64_t full = static_cast<std::int64_t>(width) << 16;
    // Within a turn and a half either way of the picture (the seam's short
    // way adds at most one): no division per pixel.
    std::int64_t fx = t.x;
    fx += fx < 0 ? full : 0;
    fx += fx < 0 ? full : 0;
    fx -= fx >= full ? full : 0;
    const std::int64_t fy = std::clamp<std::int64_t>(t.y, 0, static_cast<std::int64_t>(height - 1) << 16);
    const int x0 = static_cast<int>(fx >> 16);
    const int y0 = static_cast<int>(fy >> 16);
    const auto wx = static_cast<std::uint32_t>((fx >> 8) & 255);
    const auto wy = static_cast<std::uint32_t>((fy >> 8) & 255);
    const int x1 = x0 + 1 == width ? 0 : x0 + 1;
    const int y1 = y0 + 1 < height ? y0 + 1 : y0;
    const std::uint8_t* r0 = rgba + static_cast<std::size_t>(y0) * width * 4;
    const std::uint8_t* r1 = rgba + static_cast<std::size_t>(y1) * width * 4;
    // The seam's column pairs the last texel with the first.
    if (x1 != 0) {
        return Bilinear<Path>(r0 + x0 * 4, r1 + x0 * 4, wx, wy);
    }
    return PortableBilinear(Load(r0 + x0 * 4), Load(r0 + x1 * 4), Load(r1 + x0 * 4), Load(r1 + x1 * 4), wx, wy);
}

// A tint channel as a factor of 256 (above 256 brightens, clamped at white).
int TintFactor(float t) { return static_cast<int>(std::max(0.0f, t) * 256.0f + 0.5f); }

inline std::uint32_t Tinted(std::uint32_t p, const int tint[3]) {
    std::uint32_t out = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int c = static_cast<int>((p >> (8 * i)) & 255u);
        out |= static_cast<std::uint32_t>(std::min(255, (c * tint[i] + 128) >> 8)) << (8 * i);
    }
    return out;
}

float SampleAlphaBilinear(const Pixels& p, float u, float v, Rgb& rgb) {
    const float x = std::clamp(u * p.width - 0.5f, 0.0f, p.width - 1.0f);
    const float y = std::clamp(v * p.height - 0.5f, 0.0f, p.height - 1.0f);
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, p.width - 1);
    const int y1 = std::min(y0 + 1, p.height - 1);
    const float fx = x - x0;
    const float fy = y - y0;
    const int idx[4] = {y0 * p.width + x0, y0 * p.width + x1, y1 * p.width + x0, y1 * p.width + x1};
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float a = 0, r = 0, g = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* q = p.data() + static_cast<std::size_t>(idx[i]) * 4;
        const float qa = q[3] * w[i];
        a += qa;
        r += q[0] * qa;
        g += q[1] * qa;
        b += q[2] * qa;
    }
    if (a > 0) {
        rgb = {r / a / 255.0f, g / a / 255.0f, b / a / 255.0f};
    }
    return a / 255.0f;
}

// atan2 within about 1e-5 radians (a thousandth of a texel of a 3840 wide
// picture) at a fraction of the library's cost: it runs twice per pixel.
float FastAtan2(float y, float x) {
    const float ax = std::abs(x);
    const float ay = std::abs(y);
    const float mx = std::max(ax, ay);
    if (mx == 0.0f) {
        return 0.0f;
    }
    const float a = std::min(ax, ay) / mx;
    const float s = a * a;
    float r = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * a + a;
    if (ay > ax) {
        r = kPi / 2 - r;
    }
    if (x < 0) {
        r = kPi - r;
    }
    return y < 0 ? -r : r;
}

// Without a picture: a plain sky over a floor, so that panels stand out.
Rgb EmptyWorld(Vec3 d) {
    const float up = d.y / std::max(1e-6f, d.Magnitude());
    if (up >= 0) {
        return {0.78f - 0.3f * up, 0.82f - 0.2f * up, 0.86f};
    }
    return {0.42f, 0.40f, 0.37f};
}

// Whether the point (s, t) of the unit square lies in the filled part.
bool InFill(const Fill& f, float s, float t) {
    constexpr float kTwoPi = 2.0f * kPi;
    if (f.amount <= 0.0f) {
        return false;
    }
    switch (f.method) {
        case Image::FillMethod::Horizontal:
            return f.origin == 1 ? s >= 1.0f - f.amount : s <= f.amount;
        case Image::FillMethod::Vertical:
            return f.origin == 1 ? t >= 1.0f - f.amount : t <= f.amount;
        case Image::FillMethod::Radial90:
        case Image::FillMethod::Radial180:
        case Image::FillMethod::Radial360: {
            if (f.amount >= 1.0f) {
                return true;
            }
            // Origins: 0 bottom, 1 right, 2 top, 3 left; angles run clockwise on screen.
            const float start[4] = {-kPi / 2, 0.0f, kPi / 2, kPi};
            const float a = std::atan2(t - 0.5f, s - 0.5f);
            float swept = f.clockwise ? start[f.origin & 3] - a : a - start[f.origin & 3];
            swept = std::fmod(std::fmod(swept, kTwoPi) + kTwoPi, kTwoPi);
            return swept <= f.amount * kTwoPi;
        }
    }
    return true;
}

bool HitSolid(const Solid& solid, Vec3 eye, Vec3 d, float& t, Vec3& normal) {
    const ColliderShape& s = solid.shape;
    if (s.kind == ColliderShape::Kind::Sphere) {
        const Vec3 oc = eye - s.center;
        const float a = Dot(d, d);
        const float b = Dot(oc, d);
        const float c = Dot(oc, oc) - s.radius * s.radius;
        const float disc = b * b - a * c;
        if (disc < 0) {
            return false;
        }
        t = (-b - std::sqrt(disc)) / a;
        if (t <= 0) {
            return false;
        }
        normal = (eye + d * t - s.center).Normalized();
        return true;
    }
    const Quat inv = s.rotation.Inverse();
    const Vec3 o = inv * (eye - s.center);
    const Vec3 dl = inv * d;
    const float oc[3] = {o.x, o.y, o.z};
    const float dc[3] = {dl.x, dl.y, dl.z};
    const float h[3] = {s.halfExtents.x, s.halfExtents.y, s.halfExtents.z};
    float tNear = -1e30f, tFar = 1e30f;
    int axis = 0;
    float sign = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dc[i]) < 1e-9f) {
            if (std::abs(oc[i]) > h[i]) {
                return false;
            }
            continue;
        }
        float t1 = (-h[i] - oc[i]) / dc[i];
        float t2 = (h[i] - oc[i]) / dc[i];
        float sg = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            sg = 1;
        }
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = sg;
        }
        tFar = std::min(tFar, t2);
    }
    if (tNear > tFar || tNear <= 0) {
        return false;
    }
    t = tNear;
    Vec3 n{0, 0, 0};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    normal = s.rotation * n;
    return true;
}

// 0..1 to a byte, rounded (without lround's library call: this runs per pixel).
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(Clamp01(v) * 255.0f + 0.5f); }

// Over the pixel in linear light; `c` is sRGB-encoded 0..1.
void Blend(std::uint8_t* px, Rgb c, float a) {
    a = Clamp01(a);
    if (a <= 0.0f) {
        return;
    }
    const LinearLight& light = LinearLight::Get();
    const float channels[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        const float l = light.Linear(Byte(channels[i]));
        px[i] = light.Encoded(l * a + light.Linear(px[i]) * (1.0f - a));
    }
}

// The edges of a convex quadrilateral on screen as signed distances in
// pixels, positive inside, whichever way round its corners run.
std::array<std::array<float, 3>, 4> ScreenEdges(const float corner[4][2]) {
    float area = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        area += corner[i][0] * corner[j][1] - corner[j][0] * corner[i][1];
    }
    const float sign = area >= 0.0f ? 1.0f : -1.0f;
    std::array<std::array<float, 3>, 4> edges{};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float ex = corner[j][0] - corner[i][0];
        const float ey = corner[j][1] - corner[i][1];
        const float length = std::max(1e-6f, std::sqrt(ex * ex + ey * ey));
        const float a = -ey / length * sign;
        const float b = ex / length * sign;
        edges[i] = {a, b, -(a * corner[i][0] + b * corner[i][1])};
    }
    return edges;
}

// How much of the pixel whose centre is (x, y) lies inside the edges, so
// that an edge seen at an angle does not stair-step: a pixel an edge passes
// through is counted at the four points where a GPU multisamples it four
// times (Vulkan's standard sample locations), so that both renderers smooth
// an edge alike.
float Coverage(const std::array<std::array<float, 3>, 4>& edges, float x, float y) {
    constexpr float kHalfDiagonal = 0.7072f;
    constexpr float kSamples[4][2] = {{-0.125f, -0.375f}, {0.375f, -0.125f}, {-0.375f, 0.125f}, {0.125f, 0.375f}};
    bool crossed = false;
    for (const auto& e : edges) {
        const float inside = e[0] * x + e[1] * y + e[2];
        if (inside <= -kHalfDiagonal) {
            return 0.0f;
        }
        crossed = crossed || inside < kHalfDiagonal;
    }
    if (!crossed) {
        return 1.0f;
    }
    int in = 0;
    for (const auto& at : kSamples) {
        bool inAll = true;
        for (const auto& e : edges) {
            inAll = inAll && e[0] * (x + at[0]) + e[1] * (y + at[1]) + e[2] >= 0.0f;
        }
        in += inAll ? 1 : 0;
    }
    const float coverage = static_cast<float>(in) / 4.0f;
    return coverage;
}

}  // namespace

struct HeadViewRenderer::Prepared {
    const Quad* quad;
    Vec3 origin, right, up, normal;
    float invRight2, invUp2;
    std::shared_ptr<const Pixels> picture;
    int x0, x1, y0, y1;
    /// The rectangle's four edges on screen as a·x + b·y + c, the distance in
    /// pixels, positive inside; absent for one reaching behind the head.
    std::optional<std::array<std::array<float, 3>, 4>> edges;
};

HeadViewRenderer::HeadViewRenderer(Options options) : _options(options) {
    _options.width = std::max(1, _options.width);
    _options.height = std::max(1, _options.height);
    _options.threads = std::max(1, _options.threads);
    if (!HasPixelPath(_options.pixelPath)) {
        _options.pixelPath = PixelPath::Portable;
    }
    _image.width = _options.width;
    _image.height = _options.height;
    _image.rgba.assign(static_cast<std::size_t>(_image.width) * _image.height * 4, 255);
}

namespace {

struct Lens {
    Vec3 forward, right, up;
    float tanX, tanY;
    int w, h;

    Lens(const HeadView& view, int width, int height, float fov) : w(width), h(height) {
        forward = view.rotation * Vec3::Forward();
        right = view.rotation * Vec3::Right();
        up = view.rotation * Vec3::Up();
        const float t = std::tan(fov * 0.5f * kDeg2Rad);
        tanX = width >= height ? t : t * width / height;
        tanY = width >= height ? t * height / width : t;
    }
    Vec3 Ray(float px, float py) const {
        return forward + right * ((2.0f * px / w - 1.0f) * tanX) + up * ((1.0f - 2.0f * py / h) * tanY);
    }
    /// Screen position of a world direction; false when it is not in front.
    bool Project(Vec3 d, float& px, float& py) const {
        const float z = Dot(d, forward);
        if (z <= 1e-4f) {
            return false;
        }
        px = (Dot(d, right) / z / tanX + 1.0f) * 0.5f * w;
        py = (1.0f - Dot(d, up) / z / tanY) * 0.5f * h;
        return true;
    }
};

}  // namespace

// Complete before Render, which destroys a list of discs: clang refuses a
// vector of an incomplete type there, where g++ lets it pass.
struct HeadViewRenderer::Disc {
    float x, y, radius;
    // 0..255 per channel.
    float color[3];
    float alpha;
};

std::shared_ptr<const Pixels> HeadViewRenderer::AsRgba(const std::shared_ptr<const Pixels>& pixels) {
    if (!pixels || !pixels->planes) {
        return pixels;
    }
    if (_converted.first != pixels->planes) {
        // The last picture's store is written over when nobody else holds it
        // any more: a 4K picture's 29 MB are not cleared and faulted in anew.
        std::shared_ptr<Pixels> rgba =
            _converted.second.use_count() == 1 ? std::move(_converted.second) : std::make_shared<Pixels>();
        rgba->width = pixels->width;
        rgba->height = pixels->height;
        rgba->rgba.resize(static_cast<std::size_t>(rgba->width) * static_cast<std::size_t>(rgba->height) * 4);
        if (!pixels->planes->ToRgba(rgba->rgba, rgba->width, rgba->height, _options.threads, _options.pixelPath)) {
            rgba->rgba.clear();
        }
        _converted = {pixels->planes, std::move(rgba)};
    }
    return _converted.second;
}

const RgbaImage& HeadViewRenderer::Render(const HeadView& view) {
    const Lens lens(view, _options.width, _options.height, _options.fieldOfView);
    const float focal = _options.width * 0.5f / lens.tanX;
    std::vector<Prepared> prepared;
    prepared.reserve(view.quads.size());
    for (const Quad& q : view.quads) {
        Prepared p{&q, q.origin, q.right, q.up, Cross(q.right, q.up), 0, 0, AsRgba(q.picture),
                   0,  0,        0,       0,    std::nullopt};
        if (q.text) {
            auto raster = _text.Draw(*q.text, q.size, TextRasterizer::ScaleFor(q, view.eye, lens.forward, focal));
            if (!raster || q.size.x <= 0 || q.size.y <= 0) {
                continue;
            }
            const TextRasterizer::Placement placed = TextRasterizer::Place(q, *raster);
            p.origin = placed.origin;
            p.right = placed.right;
            p.up = placed.up;
            p.picture = std::make_shared<const Pixels>(std::move(raster->pixels));
        }
        if (p.right.SqrMagnitude() <= 0 || p.up.SqrMagnitude() <= 0) {
            continue;
        }
        p.invRight2 = 1.0f / p.right.SqrMagnitude();
        p.invUp2 = 1.0f / p.up.SqrMagnitude();
        // Screen bounds; a rectangle reaching behind the head is tested on every pixel.
        // Corners in order around the rectangle, so that neighbours share an edge.
        const Vec3 corners[4] = {p.origin, p.origin + p.right, p.origin + p.right + p.up, p.origin + p.up};
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        int behind = 0;
        float screen[4][2];
        for (int i = 0; i < 4; ++i) {
            float& sx = screen[i][0];
            float& sy = screen[i][1];
            if (!lens.Project(corners[i] - view.eye, sx, sy)) {
                ++behind;
                continue;
            }
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
        if (behind == 4) {
            continue;
        }
        if (behind == 0) {
            p.edges = ScreenEdges(screen);
        }
        if (behind > 0) {
            minX = minY = 0;
            maxX = static_cast<float>(_options.width);
            maxY = static_cast<float>(_options.height);
        }
        p.x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, _options.width);
        p.x1 = std::clamp(static_cast<int>(std::ceil(maxX)) + 1, 0, _options.width);
        p.y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, _options.height);
        p.y1 = std::clamp(static_cast<int>(std::ceil(maxY)) + 1, 0, _options.height);
        if (p.x0 < p.x1 && p.y0 < p.y1) {
            prepared.push_back(std::move(p));
        }
    }

    const std::vector<Disc> discs = PrepareSprites(view);
    _surface = AsRgba(view.surface);
    const int n = std::min(_options.threads, _options.height);
    std::vector<JoiningThread> helpers;
    for (int i = 1; i < n; ++i) {
        helpers.emplace_back(
            [&, i] { RenderRows(view, prepared, discs, _options.height * i / n, _options.height * (i + 1) / n); });
    }
    RenderRows(view, prepared, discs, 0, _options.height / n);
    helpers.clear();
    _surface.reset();
    return _image;
}

namespace {

// The picture's coordinates are exact every kSpan pixels and linear in
// between: across 8 pixels of a 100° view the error stays far below a pixel.
constexpr int kSpan = 8;

TexelPos TexelOf(Vec3 d, const Pixels& p) {
    const float u = 0.5f + FastAtan2(d.x, d.z) / (2.0f * kPi);
    const float v = 0.5f + FastAtan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / kPi;
    return {static_cast<std::int64_t>((u * p.width - 0.5f) * 65536.0f),
            static_cast<std::int64_t>((v * p.height - 0.5f) * 65536.0f)};
}

// Whether the texel and its right and upper neighbours lie in the picture,
// away from the seam and the top row.
bool Inside(TexelPos t, const Pixels& p) {
    return t.x >= 0 && t.x < (static_cast<std::int64_t>(p.width - 1) << 16) && t.y >= 0 &&
           t.y < (static_cast<std::int64_t>(p.height - 1) << 16);
}

// A span whose ends are both inside: so is every pixel between them, and
// nothing needs wrapping or clamping.
template <PixelPath Path>
void InsideSpan(const Pixels& p, TexelPos t, std::int64_t dx, std::int64_t dy, int n, std::uint8_t* out) {
    const std::size_t stride = static_cast<std::size_t>(p.width) * 4;
    const std::uint8_t* base = p.data();
    for (int k = 0; k < n; ++k, t.x += dx, t.y += dy) {
        const std::uint8_t* top = base + static_cast<std::size_t>(t.y >> 16) * stride + (t.x >> 16) * 4;
        const auto wx = static_cast<std::uint32_t>((t.x >> 8) & 255);
        const auto wy = static_cast<std::uint32_t>((t.y >> 8) & 255);
        Store(out + k * 4, Bilinear<Path>(top, top + stride, wx, wy) | 0xFF000000u);
    }
}

// One row of the 360° picture, times the tint.
template <PixelPath Path>
void SurfaceRow(const Pixels& surface, const int tint[3], bool tinted, Vec3 d, Vec3 step, int w, std::uint8_t* row) {
    const std::int64_t full = static_cast<std::int64_t>(surface.width) << 16;
    TexelPos from = TexelOf(d, surface);
    for (int x0 = 0; x0 < w; x0 += kSpan) {
        d += step * kSpan;
        TexelPos to = TexelOf(d, surface);
        // Across the seam behind the head u jumps by a whole turn: go the short way.
        if (to.x - from.x > full / 2) {
            to.x -= full;
        } else if (from.x - to.x > full / 2) {
            to.x += full;
        }
        const std::int64_t dx = (to.x - from.x) / kSpan;
        const std::int64_t dy = (to.y - from.y) / kSpan;
        const int n = std::min(kSpan, w - x0);
        std::uint8_t* out = row + static_cast<std::size_t>(x0) * 4;
        if (Inside(from, surface) && Inside(to, surface)) {
            InsideSpan<Path>(surface, from, dx, dy, n, out);
        } else {
            TexelPos t = from;
            for (int k = 0; k < n; ++k, t.x += dx, t.y += dy) {
                Store(out + k * 4, SampleWrapped<Path>(surface.data(), surface.width, surface.height, t) | 0xFF000000u);
            }
        }
        if (tinted) {
            for (int k = 0; k < n; ++k) {
                Store(out + k * 4, Tinted(Load(out + k * 4), tint));
            }
        }
        from = to;
    }
}

void EmptyRow(const Color& tint, Vec3 d, Vec3 step, int w, std::uint8_t* row) {
    for (int x = 0; x < w; ++x, d += step) {
        const Rgb c = EmptyWorld(d);
        std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
        px[0] = Byte(c.r * tint.r);
        px[1] = Byte(c.g * tint.g);
        px[2] = Byte(c.b * tint.b);
        px[3] = 255;
    }
}

/// The solids a row of rays can meet: the row's rays lie in one plane
/// through the eye, so a solid whose bounding ball lies off that plane is
/// out of it. Many small bodies (a hand's bones) then cost only the rows
/// they stand in.
struct NearSolid {
    const Solid* solid;
    /// From the bounding ball's centre to the eye, and its square less the
    /// ball's: a ray that misses the ball misses the solid.
    Vec3 fromCentre;
    float outside;
};

std::vector<NearSolid> SolidsNearRow(const HeadView& view, Vec3 d, Vec3 step) {
    std::vector<NearSolid> near;
    const Vec3 n = Cross(d, step).Normalized();
    for (const Solid& s : view.solids) {
        const ColliderShape& shape = s.shape;
        // A little over, so that rounding never culls a ray that would hit.
        const float reach =
            (shape.kind == ColliderShape::Kind::Sphere ? shape.radius : shape.halfExtents.Magnitude()) * 1.001f + 1e-6f;
        const Vec3 fromCentre = view.eye - shape.center;
        if (std::abs(Dot(fromCentre, n)) <= reach) {
            near.push_back({&s, fromCentre, Dot(fromCentre, fromCentre) - reach * reach});
        }
    }
    return near;
}

void SolidsRow(const HeadView& view, Vec3 d, Vec3 step, int w, std::uint8_t* row) {
    const Vec3 light = Vec3{0.3f, 0.8f, -0.5f}.Normalized();
    const std::vector<NearSolid> near = SolidsNearRow(view, d, step);
    if (near.empty()) {
        return;
    }
    for (int x = 0; x < w; ++x, d += step) {
        float best = 1e30f;
        const Solid* hit = nullptr;
        Vec3 normal;
        const float dd = Dot(d, d);
        for (const NearSolid& candidate : near) {
            const float b = Dot(candidate.fromCentre, d);
            if (b * b < dd * candidate.outside) {
                continue;
            }
            const Solid& s = *candidate.solid;
            float t;
            Vec3 nrm;
            if (HitSolid(s, view.eye, d, t, nrm) && t < best) {
                best = t;
                hit = &s;
                normal = nrm;
            }
        }
        if (hit) {
            const float shade = 0.35f + 0.65f * std::max(0.0f, Dot(normal, light));
            Blend(row + static_cast<std::size_t>(x) * 4,
                  {hit->color.r * shade, hit->color.g * shade, hit->color.b * shade}, hit->color.a);
        }
    }
}

}  // namespace

std::vector<HeadViewRenderer::Disc> HeadViewRenderer::PrepareSprites(const HeadView& view) const {
    const Lens lens(view, _options.width, _options.height, _options.fieldOfView);
    const float focal = _options.width * 0.5f / lens.tanX;
    std::vector<Disc> discs;
    discs.reserve(view.sprites.size());
    for (const Sprite& sprite : view.sprites) {
        const Vec3 d = sprite.position - view.eye;
        float x, y;
        if (!lens.Project(d, x, y)) {
            continue;
        }
        // At least a pixel and a half across, so that a distant spark still shows.
        const float radius = std::max(0.75f, sprite.size * 0.5f * focal / Dot(d, lens.forward));
        const Color& c = sprite.color;
        discs.push_back(
            {x, y, radius, {Clamp01(c.r) * 255.0f, Clamp01(c.g) * 255.0f, Clamp01(c.b) * 255.0f}, Clamp01(c.a)});
    }
    return discs;
}

namespace {

// A glowing disc, its colour strongest at its centre and fading to its rim;
// many on one spot show their colour, not white.
void DiscRow(float x0, float y0, float radius, const float color[3], float alpha, float y, int w, std::uint8_t* row) {
    const float dy = y - y0;
    const float r2 = radius * radius;
    if (dy * dy >= r2) {
        return;
    }
    const float half = std::sqrt(r2 - dy * dy);
    const int from = std::max(0, static_cast<int>(std::floor(x0 - half)));
    const int to = std::min(w, static_cast<int>(std::ceil(x0 + half)) + 1);
    for (int x = from; x < to; ++x) {
        const float dx = x + 0.5f - x0;
        const float weight = 1.0f - (dx * dx + dy * dy) / r2;
        if (weight <= 0.0f) {
            continue;
        }
        std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
        Blend(px, {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f}, alpha * weight);
    }
}

}  // namespace

void HeadViewRenderer::RenderRows(const HeadView& view, const std::vector<Prepared>& quads,
                                  const std::vector<Disc>& discs, int y0, int y1) {
    const Lens lens(view, _options.width, _options.height, _options.fieldOfView);
    const int w = _options.width;
    const Pixels* surface = _surface.get();
    const Vec3 step = lens.Ray(1.5f, 0.5f) - lens.Ray(0.5f, 0.5f);
    const Vec3 down = lens.Ray(0.5f, 1.5f) - lens.Ray(0.5f, 0.5f);
    const int tint[3] = {TintFactor(view.tint.r), TintFactor(view.tint.g), TintFactor(view.tint.b)};
    const bool tinted = tint[0] != 256 || tint[1] != 256 || tint[2] != 256;
    // The picture is looked up in its own frame: the ray turned back by its turn.
    const Quat toSurface = view.surfaceRotation.Inverse();
    const Vec3 surfaceStep = toSurface * step;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = _image.rgba.data() + static_cast<std::size_t>(y) * w * 4;
        const Vec3 d = lens.Ray(0.5f, y + 0.5f);
        if (surface && _options.pixelPath == PixelPath::Simd) {
            SurfaceRow<PixelPath::Simd>(*surface, tint, tinted, toSurface * d, surfaceStep, w, row);
        } else if (surface) {
            SurfaceRow<PixelPath::Portable>(*surface, tint, tinted, toSurface * d, surfaceStep, w, row);
        } else {
            EmptyRow(view.tint, d, step, w, row);
        }
        if (!view.solids.empty()) {
            SolidsRow(view, d, step, w, row);
        }
        for (const Prepared& q : quads) {
            if (y >= q.y0 && y < q.y1) {
                QuadRow(view, q, lens.Ray(q.x0 + 0.5f, y + 0.5f), {step, down}, y + 0.5f, row);
            }
        }
        for (const Disc& disc : discs) {
            DiscRow(disc.x, disc.y, disc.radius, disc.color, disc.alpha, y + 0.5f, w, row);
        }
    }
}

// Where a rectangle reaches behind the head it has no edges on screen: how
// far a pixel lies inside its border, in pixels, comes from how fast the
// rectangle's coordinates change towards the next pixel across and down.
float HeadViewRenderer::BorderCoverage(const Prepared& q, Vec3 fromOrigin, Vec3 d, RaySteps steps, float s, float r) {
    const auto at = [&](Vec3 ray, float& ss, float& rr) {
        const float denom = Dot(ray, q.normal);
        if (std::abs(denom) < 1e-12f) {
            return false;
        }
        const float t = -Dot(fromOrigin, q.normal) / denom;
        ss = (Dot(fromOrigin, q.right) + t * Dot(ray, q.right)) * q.invRight2;
        rr = (Dot(fromOrigin, q.up) + t * Dot(ray, q.up)) * q.invUp2;
        return t > 0;
    };
    float sx = s, rx = r, sy = s, ry = r;
    if (!at(d + steps.across, sx, rx) || !at(d + steps.down, sy, ry)) {
        return s >= 0 && s <= 1 && r >= 0 && r <= 1 ? 1.0f : 0.0f;
    }
    const float gs = std::max(1e-9f, std::hypot(sx - s, sy - s));
    const float gr = std::max(1e-9f, std::hypot(rx - r, ry - r));
    return Clamp01(std::min(s, 1.0f - s) / gs + 0.5f) * Clamp01(std::min(r, 1.0f - r) / gr + 0.5f);
}

void HeadViewRenderer::QuadRow(const HeadView& view, const Prepared& q, Vec3 d0, RaySteps steps, float y,
                               std::uint8_t* row) {
    const Vec3 step = steps.across;
    // Along the row the ray is d0 + step·i, so its products with the
    // rectangle's normal and edges grow linearly; only t needs a division.
    const Vec3 fromOrigin = view.eye - q.origin;
    const float k = -Dot(fromOrigin, q.normal);
    const float er = Dot(fromOrigin, q.right);
    const float eu = Dot(fromOrigin, q.up);
    const float dn0 = Dot(d0, q.normal), dnStep = Dot(step, q.normal);
    const float dr0 = Dot(d0, q.right), drStep = Dot(step, q.right);
    const float du0 = Dot(d0, q.up), duStep = Dot(step, q.up);
    const Color& colour = q.quad->color;
    for (int x = q.x0; x < q.x1; ++x) {
        const auto i = static_cast<float>(x - q.x0);
        const float denom = dn0 + dnStep * i;
        if (std::abs(denom) < 1e-12f) {
            continue;
        }
        const float t = k / denom;
        if (t <= 0) {
            continue;
        }
        float s = (er + t * (dr0 + drStep * i)) * q.invRight2;
        float r = (eu + t * (du0 + duStep * i)) * q.invUp2;
        float coverage = 1.0f;
        if (q.edges) {
            coverage = Coverage(*q.edges, static_cast<float>(x) + 0.5f, y);
            if (coverage <= 0.0f) {
                continue;
            }
            s = Clamp01(s);
            r = Clamp01(r);
        } else {
            coverage = BorderCoverage(q, fromOrigin, d0 + step * i, steps, s, r);
            if (coverage <= 0.0f) {
                continue;
            }
            s = Clamp01(s);
            r = Clamp01(r);
        }
        if (q.quad->fill && !InFill(*q.quad->fill, s, r)) {
            continue;
        }
        std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
        if (!q.picture) {
            Blend(px, {colour.r, colour.g, colour.b}, colour.a * coverage);
            continue;
        }
        Rgb texel{1, 1, 1};
        const float a = coverage * colour.a * SampleAlphaBilinear(*q.picture, s, r, texel);
        if (a > 0) {
            Blend(px, {colour.r * texel.r, colour.g * texel.g, colour.b * texel.b}, a);
        }
    }
}

}  // namespace obl::view
