/*
 * Casts a ray along its object's forward each frame, hovers the nearest target it meets and draws
 * the result. LateUpdate passes one optional hit through every stage: Cast finds it, HoverOnly
 * tells the old and new targets about the change, and Show sizes the beam and places the reticle.
 * An untracked controller gives no hit, so the same path ends the hover and blanks the beam. The
 * hovered target is kept between frames so that targets hear only of changes.
 */
#include "device/PointerRay.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ShapeRenderer.h"
#include "platform/meta/RaySurface.h"
#include "platform/xr/XRController.h"

namespace obl {

namespace {

constexpr float kHitAlpha = 0.85f;
constexpr float kReticleLift = 0.003f;
// Where it meets nothing, each piece lighter than the one before.
constexpr std::array<float, PointerRay::kSegments> kFadingAlpha{0.6f, 0.3f, 0.1f};

void Place(ShapeRenderer* body, float from, float length, float alpha) {
    if (!body) {
        return;
    }
    // Works in the parent's space along z. A hit at 3 m gives pieces 1 m long centred at 0.5, 1.5
    // and 2.5; without one, 0.4 m pieces centre at 0.2, 0.6 and 1.0.
    Transform& t = body->transform();
    t.localPosition = {0.0f, 0.0f, from + length * 0.5f};
    t.localScale = {1.0f, 1.0f, length};
    body->color.a = alpha;
}

}  // namespace

void PointerRay::LateUpdate() {
    const xr::XRController* c = controller.Get();
    const bool tracked = c && c->isActiveAndEnabled() && c->currentControllerState().isTracked;
    const std::optional<Hit> hit = tracked ? Cast() : std::nullopt;
    HoverOnly(hit ? hit->target : nullptr);
    Show(tracked, hit);
}

// Once disabled, LateUpdate no longer runs to end the hover, so the target has to be released
// here.
void PointerRay::OnDisable() { HoverOnly(nullptr); }

std::optional<PointerRay::Hit> PointerRay::Cast() const {
    const Vec3 origin = transform().position();
    const Vec3 direction = (transform().rotation() * Vec3::Forward()).Normalized();
    std::optional<Hit> nearest;
    for (xr::HoverTarget& target : engine().Live<xr::HoverTarget>()) {
        const auto d = meta::RaySurface::Hit(origin, direction, target.gameObject());
        // The limit itself still counts as in reach. At equal distances the target listed first
        // stays, because only a strictly smaller distance replaces it.
        if (d && *d <= kMaxDistance && (!nearest || *d < nearest->distance)) {
            nearest = Hit{&target, *d};
        }
    }
    return nearest;
}

void PointerRay::HoverOnly(xr::HoverTarget* target) {
    // This component's address names its pointer among the framework's.
    const auto id = static_cast<xr::HoverTarget::PointerId>(reinterpret_cast<std::uintptr_t>(this));
    xr::HoverTarget* before = _hovered.Get();
    // Staying on the same target sends nothing; moving from one to another ends the old hover
    // before the new one begins.
    if (before == target) {
        return;
    }
    if (before) {
        before->EndHover(id);
    }
    _hovered = target;
    if (target) {
        target->BeginHover(id);
    }
}

void PointerRay::Show(bool tracked, const std::optional<Hit>& hit) {
    const float length = hit ? hit->distance : kReach;
    const float piece = length / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        // Untracked pieces are made fully transparent, not disabled, so the next tracked frame
        // only has to set their alpha.
        const float alpha = !tracked ? 0.0f : hit ? kHitAlpha : kFadingAlpha[static_cast<std::size_t>(i)];
        Place(beam[static_cast<std::size_t>(i)].Get(), piece * static_cast<float>(i), piece, alpha);
    }
    ShowReticle(hit);
}

void PointerRay::ShowReticle(const std::optional<Hit>& hit) {
    SceneObject* r = reticle.Get();
    if (!r) {
        return;
    }
    // Switched before the early return, so that the reticle disappears in the frame the hit is
    // lost.
    r->SetActive(hit.has_value());
    if (!hit) {
        return;
    }
    const Vec3 direction = (transform().rotation() * Vec3::Forward()).Normalized();
    // Just before the surface, facing back along the beam.
    r->transform().SetPositionAndRotation(transform().position() + direction * (hit->distance - kReticleLift),
                                          Quat::LookRotation(direction, Vec3::Up()));
}

}  // namespace obl
