/*
 * Turns the live scene into a HeadView: surface picture first, then solids, then flat quads, then
 * particles. Meshes and canvases are gathered as layers and sorted together, because the quads'
 * order alone decides what covers what. World placement is worked out here by walking up the
 * parents, with UI rectangles following their anchors. Every picture passes through PicturesOf,
 * which shares or copies the pixels and keeps a cache between captures, so an unchanged texture
 * yields the same Pixels object again.
 */
#include "view/HeadViewCapture.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/RectTransform.h"
#include "engine/RenderTexture.h"
#include "engine/ShapeRenderer.h"
#include "engine/SphereCollider.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"

namespace obl::view {

namespace {

// A world pose as origin and scaled axes, enough for the flat rectangles and
// volumes of a scene without shear.
struct Frame {
    Vec3 origin;
    // The axes carry the scale in their length, so they are not unit vectors: an object scaled to
    // 2 along x has an x axis of length 2.
    Vec3 x{1, 0, 0};
    Vec3 y{0, 1, 0};
    Vec3 z{0, 0, 1};

    // Maps a point from this frame's space to the space the frame is given in. With origin (0, 1,
    // 0) and x axis (2, 0, 0), the point (0.5, 0, 0) lands at (1, 1, 0).
    Vec3 Point(Vec3 p) const { return origin + x * p.x + y * p.y + z * p.z; }
};

// The position is passed in rather than read from the transform, since a UI element's comes from
// its anchors. Scale is applied along the rotated axes.
Frame Local(const Transform& t, Vec3 position) {
    const Quat r = t.localRotation;
    return {position, r * Vec3::Right() * t.localScale.x, r * Vec3::Up() * t.localScale.y,
            r * Vec3::Forward() * t.localScale.z};
}

// Expresses the child's origin and axes through the parent's axes, so the parent's rotation and
// scale both carry over. The order of the arguments matters.
Frame Compose(const Frame& parent, const Frame& local) {
    return {parent.Point(local.origin), parent.x * local.x.x + parent.y * local.x.y + parent.z * local.x.z,
            parent.x * local.y.x + parent.y * local.y.y + parent.z * local.y.z,
            parent.x * local.z.x + parent.y * local.z.y + parent.z * local.z.z};
}

// Where the pivot of a UI element sits in its parent's space: the rectangle
// layout decides x and y, as it does for UI elements.
Vec3 LocalPosition(const SceneObject& object) {
    const Transform& t = object.transform();
    const auto* rect = object.GetComponent<RectTransform>();
    const RectTransform* parentRect = rect ? rect->ParentRect() : nullptr;
    // An object without a RectTransform, or one with no parent rectangle to be anchored in, uses
    // its plain local position.
    if (!parentRect) {
        return t.localPosition;
    }
    const Vec2 parentSize = parentRect->RectSize();
    // Where the anchors are apart, the reference point lies between them at the fraction the
    // element's own pivot gives: anchors 0 and 1 with pivot 0.25 give 0.25.
    const Vec2 anchor = rect->anchorMin + Vec2{(rect->anchorMax.x - rect->anchorMin.x) * rect->pivot.x,
                                               (rect->anchorMax.y - rect->anchorMin.y) * rect->pivot.y};
    const Vec2 pos = rect->anchoredPosition();
    // Anchors are fractions counted from the parent's lower-left corner, while the result is
    // counted from the parent's pivot. In a 200 by 100 parent with pivot (0.5, 0.5), an element
    // anchored at (1, 1) with anchored position (-10, -10) sits at (90, 40).
    return {(anchor.x - parentRect->pivot.x) * parentSize.x + pos.x,
            (anchor.y - parentRect->pivot.y) * parentSize.y + pos.y, t.localPosition.z};
}

// Recurses to the root and composes on the way back down. Nothing is cached, so each call costs
// one step per ancestor.
Frame WorldFrame(const SceneObject& object) {
    const Frame local = Local(object.transform(), LocalPosition(object));
    if (const SceneObject* parent = object.Parent()) {
        return Compose(WorldFrame(*parent), local);
    }
    return local;
}

// The search starts at the parent, so a canvas does not count as lying inside itself.
bool InsideCanvas(const SceneObject& object) {
    for (const SceneObject* o = object.Parent(); o; o = o->Parent()) {
        if (o->GetComponent<Canvas>()) {
            return true;
        }
    }
    return false;
}

// True also when the eye is exactly on the boundary. Any kind other than a sphere is tested as a
// box, by turning the offset into the box's own axes and comparing it with the half extents.
bool AroundEye(const ColliderShape& shape, Vec3 eye) {
    const Vec3 d = eye - shape.center;
    if (shape.kind == ColliderShape::Kind::Sphere) {
        return d.Magnitude() <= shape.radius;
    }
    const Vec3 l = shape.rotation.Inverse() * d;
    return std::abs(l.x) <= shape.halfExtents.x && std::abs(l.y) <= shape.halfExtents.y &&
           std::abs(l.z) <= shape.halfExtents.z;
}

}  // namespace

HeadView HeadViewCapture::Capture(Engine& engine, Vec3 eye, Quat rotation) {
    HeadView view;
    view.eye = eye;
    view.rotation = rotation;
    // The eye must be in the view before this point, because CaptureSolids reads it from there.
    CaptureSurface(engine, view);
    CaptureSolids(engine, view);
    // Without a depth test the order is what keeps a near thing (the gaze
    // dot) in front of a far one (the marker it rests on).
    std::vector<Layer> layers;
    CaptureMeshes(engine, eye, layers);
    CaptureCanvases(engine, eye, layers);
    // Lower sorting order comes first, and within one order the farther layer. Layers of (order 0,
    // 2 m), (order 1, 9 m) and (order 0, 5 m) are drawn as 5 m, 2 m, 9 m. The stable sort leaves
    // full ties as gathered, meshes before canvases.
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.distance > b.distance;
    });
    for (Layer& layer : layers) {
        std::move(layer.quads.begin(), layer.quads.end(), std::back_inserter(view.quads));
    }
    CaptureParticles(engine, view);
    return view;
}

void HeadViewCapture::CaptureParticles(Engine& engine, HeadView& view) {
    for (const ParticleSystem& system : engine.Live<ParticleSystem>()) {
        if (!system.isPlaying()) {
            continue;
        }
        // Walks every particle slot; a slot without a particle gives an empty optional and is
        // skipped, as is one faded to nothing.
        for (int i = 0; i < system.maxParticles; ++i) {
            const std::optional<ParticleSystem::ParticleState> particle = system.Particle(i);
            if (!particle || particle->alpha <= 0.0f) {
                continue;
            }
            Color color = system.startColor;
            // The particle's fade multiplies the system's own alpha: 0.5 times 0.5 gives 0.25.
            color.a *= particle->alpha;
            view.sprites.push_back({particle->position, system.startSize, color});
        }
    }
}

// With no material, tint or texture found, the view keeps its defaults: white tint, identity
// rotation and no surface picture.
void HeadViewCapture::CaptureSurface(Engine& engine, HeadView& view) {
    std::shared_ptr<Material> material = surfaceMaterial ? surfaceMaterial(engine) : nullptr;
    std::shared_ptr<const Texture> texture = material ? material->mainTexture : nullptr;
    if (material && material->HasProperty("_Tint")) {
        view.tint = material->GetColor("_Tint");
    }
    // The player that writes the picture turns it with its object.
    const VideoPlayer* source = nullptr;
    for (const VideoPlayer& player : engine.Live<VideoPlayer>()) {
        // If the material has a texture, only a player writing into that same texture matches, and
        // it supplies just the rotation. If it has none, the first player with a target supplies
        // the picture too.
        if (player.targetTexture && (!texture || player.targetTexture == texture)) {
            texture = player.targetTexture;
            source = &player;
            break;
        }
    }
    if (source) {
        view.surfaceRotation = source->transform().rotation();
    }
    // PicturesOf dereferences its argument, so a null texture must be stopped here.
    if (texture) {
        view.surface = PicturesOf(texture);
    }
}

void HeadViewCapture::CaptureSolids(Engine& engine, HeadView& view) {
    for (const Collider& collider : engine.Live<Collider>()) {
        // Flat pictures (UI elements, quads) are drawn as what they show, not as volumes.
        if (collider.gameObject().GetComponent<RectTransform>() || collider.gameObject().GetComponent<MeshRenderer>()) {
            continue;
        }
        ColliderShape shape = collider.WorldShape();
        // Volumes around the head (the rig's own colliders) would only hide the view.
        if (AroundEye(shape, view.eye)) {
            continue;
        }
        Solid solid{shape};
        // Triggers are drawn partly transparent, so what lies behind them can still show through.
        if (collider.isTrigger) {
            solid.color.a = 0.35f;
        }
        view.solids.push_back(solid);
    }
    // The visitor's own hands, controllers and pointers.
    for (const ShapeRenderer& body : engine.Live<ShapeRenderer>()) {
        // These shapes are not tested against the eye as colliders are; only a fully transparent
        // one is left out.
        if (body.color.a > 0.0f) {
            view.solids.push_back({body.WorldShape(), body.color});
        }
    }
}

void HeadViewCapture::CaptureMeshes(Engine& engine, Vec3 eye, std::vector<Layer>& layers) {
    for (const MeshRenderer& mesh : engine.Live<MeshRenderer>()) {
        if (!mesh.sharedMaterial) {
            continue;
        }
        const Material& material = *mesh.sharedMaterial;
        const Frame f = WorldFrame(mesh.gameObject());
        Quad quad;
        quad.size = {1.0f, 1.0f};
        quad.right = f.x;
        quad.up = f.y;
        // A mesh is taken as a unit square centred on its object, so the corner is half of each
        // edge away from the centre. Unrotated at (0, 1, 3) with scale 2 by 1, it starts at (-1,
        // 0.5, 3).
        quad.origin = f.origin - f.x * 0.5f - f.y * 0.5f;
        quad.color = material.HasProperty(Material::kColor) ? material.color() : Color::White();
        if (material.mainTexture) {
            quad.picture = PicturesOf(material.mainTexture);
        }
        Layer& layer = layers.emplace_back();
        layer.distance = (f.origin - eye).Magnitude();
        layer.quads.push_back(std::move(quad));
    }
}

void HeadViewCapture::CaptureCanvases(Engine& engine, Vec3 eye, std::vector<Layer>& layers) {
    std::vector<const Canvas*> canvases;
    for (const Canvas& canvas : engine.Live<Canvas>()) {
        // Overlay canvases are not seen in a headset; nested canvases are drawn with their root.
        if (canvas.renderMode == Canvas::RenderMode::WorldSpace && !InsideCanvas(canvas.gameObject())) {
            canvases.push_back(&canvas);
        }
    }
    for (const Canvas* canvas : canvases) {
        // One canvas makes one layer, so its quads stay together through the sort and no mesh can
        // slip between them. The reference holds only until the next emplace_back on layers.
        Layer& layer = layers.emplace_back();
        layer.sortingOrder = canvas->sortingOrder;
        layer.distance = (WorldFrame(canvas->gameObject()).origin - eye).Magnitude();
        CaptureGraphics(canvas->gameObject(), layer.quads);
    }
}

// Appends the object's own quads before those of its children, in child order, so children cover
// their parent and later siblings cover earlier ones. An inactive object drops its whole subtree,
// but one that merely has nothing to draw still passes on to its children.
void HeadViewCapture::CaptureGraphics(const SceneObject& object, std::vector<Quad>& quads) {
    if (!object.activeInHierarchy()) {
        return;
    }
    const auto* rect = object.GetComponent<RectTransform>();
    const auto* image = object.GetComponent<Image>();
    const auto* text = object.GetComponent<Text>();
    const bool drawImage = image && image->enabled();
    const bool drawText = text && text->enabled() && text->font && !text->text.empty();
    if (rect && (drawImage || drawText)) {
        const Frame f = WorldFrame(object);
        const Vec2 size = rect->RectSize();
        const float groupAlpha = CanvasGroup::EffectiveAlpha(object);
        Quad quad;
        quad.size = size;
        quad.right = f.x * size.x;
        quad.up = f.y * size.y;
        // Steps back from the pivot to the lower-left corner. A 200 by 100 rectangle at scale 0.01
        // has edges of 2 and 1, and with a centred pivot its corner lies 1 left of and 0.5 below
        // the pivot.
        quad.origin = f.origin - quad.right * rect->pivot.x - quad.up * rect->pivot.y;
        if (drawImage) {
            Quad q = quad;
            q.color = image->color;
            q.color.a *= groupAlpha;
            if (image->sprite) {
                q.picture = PicturesOf(image->sprite);
            }
            if (image->type == Image::Type::Filled) {
                q.fill = Fill{image->fillMethod, image->ClampedFill(), image->fillClockwise, image->fillOrigin};
            }
            quads.push_back(std::move(q));
        }
        if (drawText) {
            Quad q = quad;
            // The text's own colour travels in the block, so the quad's colour carries only the
            // group's alpha.
            q.color = Color{1, 1, 1, groupAlpha};
            TextBlock block;
            if (text->supportRichText) {
                block.runs = RichText::Parse(text->text);
            } else {
                // Without rich text the string becomes a single run, unparsed, so any tags in it
                // stay as literal characters.
                block.runs.emplace_back().text = text->text;
            }
            block.color = text->color;
            block.fontSize = text->fontSize;
            block.alignment = text->alignment;
            block.wrap = text->horizontalOverflow == Text::HorizontalWrapMode::Wrap;
            block.truncate = text->verticalOverflow == Text::VerticalWrapMode::Truncate;
            block.lineSpacing = text->lineSpacing;
            q.text = std::move(block);
            quads.push_back(std::move(q));
        }
    }
    for (const auto& child : object.Children()) {
        CaptureGraphics(*child, quads);
    }
}

std::shared_ptr<const Pixels> HeadViewCapture::PlanesOf(const std::shared_ptr<const Texture>& texture,
                                                        const std::shared_ptr<const PlanePicture>& planes) {
    // A video picture in its planes goes on as it is, at its own size; the
    // same picture is the same Pixels again, so a renderer that has it
    // already does not upload or convert it again.
    std::erase_if(_pictures, [](const auto& entry) { return entry.second.texture.expired(); });
    Cached& cached = _pictures[texture.get()];
    // Comparing pointers is enough: the cached Pixels keeps its planes alive, so their address
    // cannot be reused by another picture meanwhile.
    if (cached.pixels && cached.pixels->planes == planes) {
        return cached.pixels;
    }
    auto pixels = std::make_shared<Pixels>();
    pixels->width = planes->width;
    pixels->height = planes->height;
    pixels->planes = planes;
    cached = {texture, 0, pixels};
    return pixels;
}

// Returns null when the texture is neither of the two handled kinds or its bytes do not match its
// size; a quad then keeps its plain colour.
std::shared_ptr<const Pixels> HeadViewCapture::PicturesOf(const std::shared_ptr<const Texture>& shared) {
    const Texture& texture = *shared;
    std::span<const std::uint8_t> data;
    std::shared_ptr<const std::vector<std::uint8_t>> store;
    std::uint64_t revision = 0;
    if (const auto* t2 = dynamic_cast<const Texture2D*>(&texture)) {
        data = t2->RawData();
        revision = t2->revision() + 1;
    } else if (const auto* rt = dynamic_cast<const RenderTexture*>(&texture)) {
        if (rt->planes()) {
            return PlanesOf(shared, rt->planes());
        }
        store = rt->SharePixels();
        data = store ? std::span<const std::uint8_t>(*store) : std::span<const std::uint8_t>();
    }
    // Four bytes per pixel, so 2 by 2 needs 16. Widening the width first keeps the product from
    // overflowing int on large pictures.
    const std::size_t expected = static_cast<std::size_t>(texture.width()) * texture.height() * 4;
    if (data.size() != expected || expected == 0) {
        return nullptr;
    }
    auto pixels = std::make_shared<Pixels>();
    pixels->width = texture.width();
    pixels->height = texture.height();
    // A render texture (video frames) lends its store: the texture writes the
    // next picture elsewhere while this one is held. Nothing is kept here, so
    // once the picture is drawn the video's store goes back to its decoder.
    if (store) {
        pixels->shared = std::move(store);
        return pixels;
    }
    std::erase_if(_pictures, [](const auto& entry) { return entry.second.texture.expired(); });
    Cached& cached = _pictures[&texture];
    if (cached.revision == revision && cached.pixels) {
        return cached.pixels;
    }
    // The bytes are copied so that a render thread can read them while the scene changes the
    // texture. A new revision gets a new Pixels instead of overwriting the cached one, which
    // earlier views may still hold.
    pixels->rgba.assign(data.begin(), data.end());
    cached = {shared, revision, pixels};
    return pixels;
}

}  // namespace obl::view
