#pragma once
// What the head-view renderer draws, copied out of the scene on the main
// thread at the end of a frame, so that a picture can be rendered on another
// thread while the scene moves on. Plain values and shared immutable pixel
// stores only: nothing here points back into the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/ColliderShape.h"
#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/PlanePicture.h"
#include "engine/RichText.h"
#include "engine/Text.h"

namespace obl::view {

/// RGBA8 pixels, rows from the bottom (y = 0) up, as the engine's textures
/// keep them; or a video picture in its planes, which each renderer converts
/// where it samples them.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    /// Instead of `rgba`: a store shared with the texture it came from, which
    /// the texture no longer writes into (a video picture, not copied).
    std::shared_ptr<const std::vector<std::uint8_t>> shared;
    /// Instead of RGBA: the picture's planes (width and height are theirs).
    std::shared_ptr<const PlanePicture> planes;

    const std::uint8_t* data() const { return shared ? shared->data() : rgba.data(); }
};

/// A text to lay out in its rectangle (canvas units), drawn on the render thread.
struct TextBlock {
    std::vector<RichText::Run> runs;
    Color color = Color::White();
    int fontSize = 14;
    Text::TextAnchor alignment = Text::TextAnchor::UpperLeft;
    bool wrap = true;
    bool truncate = true;
    float lineSpacing = 1.0f;
};

struct Fill {
    Image::FillMethod method = Image::FillMethod::Radial360;
    float amount = 1.0f;
    bool clockwise = true;
    int origin = 0;
};

/// A rectangle in the world: `origin` is its lower-left corner, `right` and
/// `up` its full edges. Drawn in `color`, times `picture` where there is one.
struct Quad {
    Vec3 origin;
    Vec3 right;
    Vec3 up;
    /// The rectangle's size in canvas units (text is laid out in these).
    Vec2 size;
    Color color = Color::White();
    std::shared_ptr<const Pixels> picture;
    std::optional<Fill> fill;
    std::optional<TextBlock> text;
};

/// A 3D object without a picture, shown as a shaded volume.
struct Solid {
    ColliderShape shape;
    Color color{0.72f, 0.66f, 0.58f, 1.0f};
};

/// A particle of a playing burst (a flame, a firework): a small bright disc
/// of `size` metres across, facing the eye, lighter the more it shows.
struct Sprite {
    Vec3 position;
    float size = 0.04f;
    Color color = Color::White();
};

struct HeadView {
    Vec3 eye{0.0f, 1.6f, 0.0f};
    Quat rotation = Quat::Identity();
    /// The 360° picture (equirectangular; absent shows an empty sky and floor).
    std::shared_ptr<const Pixels> surface;
    Color tint = Color::White();
    /// The surface object's rotation: the picture's centre column lies along
    /// this rotation's forward.
    Quat surfaceRotation = Quat::Identity();
    std::vector<Solid> solids;
    /// In drawing order: later quads cover earlier ones. Canvases and quad
    /// meshes come by sorting order, then the farthest first, as an
    /// engine's transparent queue draws them.
    std::vector<Quad> quads;
    /// Drawn last, adding their light to what lies behind them.
    std::vector<Sprite> sprites;
};

}  // namespace obl::view
