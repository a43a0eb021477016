/*
 * Draws what a head sees into an RGBA image on the CPU, by casting a ray through each pixel.
 * Render first turns the quads into Prepared entries with text rasterised and screen bounds known,
 * then splits the image into bands of rows, one per thread. RenderRows fills a band: the
 * surrounding picture or a plain world, the nearest solid over it, then the quads in list order.
 * There is no depth test between these layers, so a later quad covers earlier ones and the solids
 * whatever their distance. The returned image belongs to the renderer and is overwritten by the
 * next Render.
 */
#include "app/render/HeadViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace obl::render {

namespace {

// Channels are fractions with 1 as full; Byte and Blend clamp what a tint pushes beyond that.
struct Rgb {
    float r, g, b;
};

// Bilinear in 8-bit fixed point, wrapping around horizontally (u within 0..1)
// and clamped at the top and bottom rows: the 360° picture's sampling.
Rgb SampleWrapped(const Pixels& p, float u, float v) {
    // Texel centres lie at half steps, hence the 0.5. The added width keeps the value positive, so
    // that shift and mask split it properly: with width 4 and u = 0, -128 + 1024 = 896 gives texel
    // 3 and weight 128, halfway to texel 0 across the seam.
    const int fx = static_cast<int>((u * p.width - 0.5f) * 256.0f) + p.width * 256;
    const int fy = std::clamp(static_cast<int>((v * p.height - 0.5f) * 256.0f), 0, (p.height - 1) * 256);
    int x0 = fx >> 8;
    const int wx = fx & 255;
    const int y0 = fy >> 8;
    const int wy = fy & 255;
    x0 = x0 >= p.width ? x0 - p.width : x0;
    x0 = x0 >= p.width ? x0 - p.width : x0;
    const int x1 = x0 + 1 == p.width ? 0 : x0 + 1;
    const int y1 = std::min(y0 + 1, p.height - 1);
    const std::uint8_t* r0 = &p.rgba[static_cast<std::size_t>(y0) * p.width * 4];
    const std::uint8_t* r1 = &p.rgba[static_cast<std::size_t>(y1) * p.width * 4];
    const std::uint8_t* a = r0 + x0 * 4;
    const std::uint8_t* b = r0 + x1 * 4;
    const std::uint8_t* c = r1 + x0 * 4;
    const std::uint8_t* d = r1 + x1 * 4;
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const int top = a[i] * (256 - wx) + b[i] * wx;
        const int bottom = c[i] * (256 - wx) + d[i] * wx;
        out[i] = top * (256 - wy) + bottom * wy;
    }
    // Both pairs of weights add up to 256, so a full channel sums to 255 * 65536, which still fits
    // an int, and scales back to 1.
    constexpr float kScale = 1.0f / (255.0f * 65536.0f);
    return {out[0] * kScale, out[1] * kScale, out[2] * kScale};
}

// Returns the alpha as 0..1 and weights the colour by it, so that transparent texels do not bleed
// in: halfway between opaque white and transparent black the result is white at alpha 0.5, not
// grey. Where the alpha is 0, `rgb` keeps the caller's value.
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
        const std::uint8_t* q = &p.rgba[static_cast<std::size_t>(idx[i]) * 4];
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
    // Dividing the smaller by the larger keeps the polynomial's input within 0..1, and the steps
    // below undo that. For y = -1, x = 0 the polynomial gives 0, the swap makes it pi/2 and the
    // sign makes it -pi/2.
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
    // Rays are not of unit length, so the height is divided by the length; the floor avoids a
    // division by zero.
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
            // Origin 1 fills from the far end: with amount 0.25 it takes s from 0.75 up, any other
            // origin s up to 0.25.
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
            // fmod keeps the sign, so a turn is added and taken off again to land within 0..2 pi.
            // Clockwise from the top, a point at the left has pi/2 - pi = -pi/2, which becomes 3
            // pi/2: it is filled from amount 0.75 on.
            swept = std::fmod(std::fmod(swept, kTwoPi) + kTwoPi, kTwoPi);
            return swept <= f.amount * kTwoPi;
        }
    }
    return true;
}

// Finds where the ray enters the solid, with the normal in world space. t counts in lengths of d,
// so values compare only between hits of the same ray. An eye inside a solid gets no hit, because
// the entry then lies behind it. On false, t and normal are not to be used.
bool HitSolid(const Solid& solid, Vec3 eye, Vec3 d, float& t, Vec3& normal) {
    const ColliderShape& s = solid.shape;
    if (s.kind == ColliderShape::Kind::Sphere) {
        const Vec3 oc = eye - s.center;
        const float a = Dot(d, d);
        const float b = Dot(oc, d);
        const float c = Dot(oc, oc) - s.radius * s.radius;
        // b is half the usual linear term, so the 4 and the 2 of the quadratic formula drop out. A
        // unit sphere 5 ahead on a unit ray has b = -5, c = 24, disc = 1, and so t = 4.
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
    // In the box's own frame its faces are axis-aligned and the slab test below applies. Turning
    // the ray does not change t.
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
        // A ray parallel to this pair of faces is either outside them all along or not limited by
        // them; dividing would blow up.
        if (std::abs(dc[i]) < 1e-9f) {
            if (std::abs(oc[i]) > h[i]) {
                return false;
            }
            continue;
        }
        float t1 = (-h[i] - oc[i]) / dc[i];
        float t2 = (h[i] - oc[i]) / dc[i];
        // The sign is that of the face entered. With half extent 1, a ray from -3 going up enters
        // the lower face at 2, sign -1; from 3 going down the two values come swapped and the
        // upper face is entered, sign 1.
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
    // The box is missed when the last entry comes after the first exit.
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

// Leaves the alpha byte alone, which RenderRows has already set to 255. White at 0.5 over black
// gives 128.
void Blend(std::uint8_t* px, Rgb c, float a) {
    a = Clamp01(a);
    px[0] = Byte(Clamp01(c.r) * a + px[0] / 255.0f * (1 - a));
    px[1] = Byte(Clamp01(c.g) * a + px[1] / 255.0f * (1 - a));
    px[2] = Byte(Clamp01(c.b) * a + px[2] / 255.0f * (1 - a));
}

}  // namespace

// A quad made ready for the row loops. `right` and `up` are whole edges from the corner `origin`,
// and the inverse squared lengths turn a dot product with them into 0..1. The pixel bounds exclude
// x1 and y1. `quad` points into the view's list, so an entry must not outlive the view; `picture`
// keeps a text raster alive.
struct HeadViewRenderer::Prepared {
    const Quad* quad;
    Vec3 origin, right, up, normal;
    float invRight2, invUp2;
    std::shared_ptr<const Pixels> picture;
    int x0, x1, y0, y1;
};

// At least 1 each, because the lens divides by the width and height and Render by the number of
// threads.
HeadViewRenderer::HeadViewRenderer(Options options) : _options(options) {
    _options.width = std::max(1, _options.width);
    _options.height = std::max(1, _options.height);
    _options.threads = std::max(1, _options.threads);
    _image.width = _options.width;
    _image.height = _options.height;
    _image.rgba.assign(static_cast<std::size_t>(_image.width) * _image.height * 4, 255);
}

namespace {

// Converts between pixels and world directions. The field of view spans the longer side: 200 by
// 100 pixels at 90 degrees gives tanX = 1 and tanY = 0.5.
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
    // Not normalised: the part along `forward` stays 1, which makes neighbouring rays differ by a
    // constant, as RenderRows needs for its stepping. py grows downwards, hence the flipped sign.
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

const RgbaImage& HeadViewRenderer::Render(const HeadView& view) {
    const Lens lens(view, _options.width, _options.height, _options.fieldOfView);
    const float focal = _options.width * 0.5f / lens.tanX;
    std::vector<Prepared> prepared;
    prepared.reserve(view.quads.size());
    for (const Quad& q : view.quads) {
        Prepared p{&q, q.origin, q.right, q.up, Cross(q.right, q.up), 0, 0, q.picture, 0, 0, 0, 0};
        if (q.text) {
            const Vec3 centre = q.origin + q.right * 0.5f + q.up * 0.5f;
            const float distance = std::max(0.05f, Dot(centre - view.eye, lens.forward));
            // Gives pixels per text unit: a quad 200 units and 0.4 m wide has 0.002 per unit, so
            // at focal 500 and distance 1 the scale is 1.
            const float unitsToWorld = q.size.x > 0 ? q.right.Magnitude() / q.size.x : 0.0f;
            // Steps of a quarter octave, so that a slowly moving head does not redraw every frame's glyphs anew.
            float scale = std::clamp(focal * unitsToWorld / distance, 0.05f, 8.0f);
            // 1.05 rounds to 1, while 1.1 goes to 2^0.25, about 1.19.
            scale = std::exp2(std::round(std::log2(scale) * 4.0f) / 4.0f);
            auto raster = _text.Draw(*q.text, q.size, scale);
            if (!raster || q.size.x <= 0 || q.size.y <= 0) {
                continue;
            }
            // The raster covers its own box in text units, not necessarily the quad's, so corner
            // and edges are moved to that box. One running from x = -2 to 8 starts two units
            // before the quad's origin and is ten wide.
            const Vec3 ux = q.right * (1.0f / q.size.x);
            const Vec3 uy = q.up * (1.0f / q.size.y);
            p.origin = q.origin + ux * raster->min.x + uy * raster->min.y;
            p.right = ux * (raster->max.x - raster->min.x);
            p.up = uy * (raster->max.y - raster->min.y);
            p.picture = std::make_shared<const Pixels>(std::move(raster->pixels));
        }
        // An edge without length has no area to draw and would divide by zero below.
        if (p.right.SqrMagnitude() <= 0 || p.up.SqrMagnitude() <= 0) {
            continue;
        }
        p.invRight2 = 1.0f / p.right.SqrMagnitude();
        p.invUp2 = 1.0f / p.up.SqrMagnitude();
        // Screen bounds; a rectangle reaching behind the head is tested on every pixel.
        const Vec3 corners[4] = {p.origin, p.origin + p.right, p.origin + p.up, p.origin + p.right + p.up};
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        int behind = 0;
        for (const Vec3& c : corners) {
            float sx, sy;
            if (!lens.Project(c - view.eye, sx, sy)) {
                ++behind;
                continue;
            }
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
        // A rectangle is convex, so with all its corners behind the head none of it is in front.
        if (behind == 4) {
            continue;
        }
        if (behind > 0) {
            minX = minY = 0;
            maxX = static_cast<float>(_options.width);
            maxY = static_cast<float>(_options.height);
        }
        p.x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, _options.width);
        // The extra 1 is there because the bound is exclusive. A quad wholly off screen collapses,
        // at width 100 for example from 130..150 to 100..100, and is dropped.
        p.x1 = std::clamp(static_cast<int>(std::ceil(maxX)) + 1, 0, _options.width);
        p.y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, _options.height);
        p.y1 = std::clamp(static_cast<int>(std::ceil(maxY)) + 1, 0, _options.height);
        if (p.x0 < p.x1 && p.y0 < p.y1) {
            prepared.push_back(std::move(p));
        }
    }

    // At most one band per row. A band ends with the formula the next one starts with, so they
    // meet without gap or overlap: height 10 and 3 threads give 0..3, 3..6 and 6..10. This thread
    // takes the first.
    const int n = std::min(_options.threads, _options.height);
    std::vector<std::jthread> helpers;
    for (int i = 1; i < n; ++i) {
        helpers.emplace_back(
            [&, i] { RenderRows(view, prepared, _options.height * i / n, _options.height * (i + 1) / n); });
    }
    RenderRows(view, prepared, 0, _options.height / n);
    // Destroying the jthreads joins them. It has to happen before the return, as they write to
    // _image and refer to locals of this call.
    helpers.clear();
    return _image;
}

// Runs on several threads at once, so it may write only to rows y0 up to but not including y1 and
// must treat everything else as read-only.
void HeadViewRenderer::RenderRows(const HeadView& view, const std::vector<Prepared>& quads, int y0, int y1) {
    const Lens lens(view, _options.width, _options.height, _options.fieldOfView);
    const int w = _options.width;
    const Pixels* surface = view.surface.get();
    // Kept in locals: the byte stores below could alias anything else.
    const Color tint = view.tint;
    const Vec3 light = Vec3{0.3f, 0.8f, -0.5f}.Normalized();
    const Vec3 step = lens.Ray(1.5f, 0.5f) - lens.Ray(0.5f, 0.5f);
    // The picture's coordinates are exact every kSpan pixels and linear in
    // between: across 8 pixels of a 100° view the error stays far below a pixel.
    constexpr int kSpan = 8;
    // Straight ahead is the middle of the picture, and v grows upwards, so row 0 of the picture is
    // its bottom while row 0 of the output is the top.
    auto uvOf = [](Vec3 d, float& u, float& v) {
        u = 0.5f + FastAtan2(d.x, d.z) / (2.0f * kPi);
        v = 0.5f + FastAtan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / kPi;
    };
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = _image.rgba.data() + static_cast<std::size_t>(y) * w * 4;
        Vec3 d = lens.Ray(0.5f, y + 0.5f);
        float u0 = 0, v0 = 0, du = 0, dv = 0;
        for (int x = 0; x < w; ++x, d += step) {
            Rgb c;
            if (surface) {
                if (x % kSpan == 0) {
                    float u1, v1;
                    uvOf(d, u0, v0);
                    uvOf(d + step * kSpan, u1, v1);
                    // Across the seam behind the head u jumps by 1: go the short way.
                    if (u1 - u0 > 0.5f) {
                        u1 -= 1.0f;
                    } else if (u0 - u1 > 0.5f) {
                        u1 += 1.0f;
                    }
                    // From u0 = 0.99 to 0.01 the far end has become 1.01 and du 0.0025; pixel 5
                    // then gets 1.0025, which is brought back to 0.0025 below.
                    du = (u1 - u0) / kSpan;
                    dv = (v1 - v0) / kSpan;
                }
                const int k = x % kSpan;
                float u = u0 + du * k;
                u = u < 0.0f ? u + 1.0f : (u >= 1.0f ? u - 1.0f : u);
                c = SampleWrapped(*surface, u, v0 + dv * k);
            } else {
                c = EmptyWorld(d);
            }
            std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
            px[0] = Byte(c.r * tint.r);
            px[1] = Byte(c.g * tint.g);
            px[2] = Byte(c.b * tint.b);
            px[3] = 255;
            if (!view.solids.empty()) {
                float best = 1e30f;
                const Solid* hit = nullptr;
                Vec3 normal;
                for (const Solid& s : view.solids) {
                    float t;
                    Vec3 nrm;
                    if (HitSolid(s, view.eye, d, t, nrm) && t < best) {
                        best = t;
                        hit = &s;
                        normal = nrm;
                    }
                }
                if (hit) {
                    // Faces turned away from the light keep 0.35 of their colour.
                    const float shade = 0.35f + 0.65f * std::max(0.0f, Dot(normal, light));
                    Blend(px, {hit->color.r * shade, hit->color.g * shade, hit->color.b * shade}, hit->color.a);
                }
            }
        }
        for (const Prepared& q : quads) {
            if (y < q.y0 || y >= q.y1) {
                continue;
            }
            for (int x = q.x0; x < q.x1; ++x) {
                const Vec3 d = lens.Ray(x + 0.5f, y + 0.5f);
                const float denom = Dot(d, q.normal);
                // The ray runs along the quad's plane, which is seen edge-on.
                if (std::abs(denom) < 1e-12f) {
                    continue;
                }
                const float t = Dot(q.origin - view.eye, q.normal) / denom;
                if (t <= 0) {
                    continue;
                }
                const Vec3 rel = view.eye + d * t - q.origin;
                // Right as coordinates only while the two edges are perpendicular.
                const float s = Dot(rel, q.right) * q.invRight2;
                const float r = Dot(rel, q.up) * q.invUp2;
                if (s < 0 || s > 1 || r < 0 || r > 1) {
                    continue;
                }
                if (q.quad->fill && !InFill(*q.quad->fill, s, r)) {
                    continue;
                }
                Rgb c{q.quad->color.r, q.quad->color.g, q.quad->color.b};
                float a = q.quad->color.a;
                if (q.picture) {
                    // Stays white where the sample is fully transparent, but then `a` is 0 and
                    // nothing is blended.
                    Rgb texel{1, 1, 1};
                    a *= SampleAlphaBilinear(*q.picture, s, r, texel);
                    c = {c.r * texel.r, c.g * texel.g, c.b * texel.b};
                }
                if (a > 0) {
                    Blend(row + static_cast<std::size_t>(x) * 4, c, a);
                }
            }
        }
    }
}

}  // namespace obl::render
