/*
 * Converts between local and world poses by recursing through the parents. Nothing is cached, so a
 * change to an ancestor's local fields shows in the next query, and each query costs one step per
 * level. The world setters store only local values, computed against the parent's pose at the time
 * of the call.
 */
#include "engine/Transform.h"

#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl {

Transform::Transform(SceneObject& owner) : Object(owner.Name()), _owner(owner) {}

Transform* Transform::parent() const {
    SceneObject* p = _owner.Parent();
    return p ? &p->transform() : nullptr;
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    // localPosition is already expressed in the parent's space, so the parent does the conversion
    // and this object's own scale and rotation play no part.
    return p ? p->TransformPoint(localPosition) : localPosition;
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    // Renormalising at each level stops rounding errors from building up along the chain.
    return p ? (p->rotation() * localRotation).Normalized() : localRotation;
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale().Scale(localScale) : localScale;
}

void Transform::SetPosition(Vec3 world) {
    OBL_ASSERT_MAIN_THREAD();
    const Transform* p = parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(Quat world) {
    OBL_ASSERT_MAIN_THREAD();
    const Transform* p = parent();
    // World rotation is parent times local, so the parent's inverse goes on the left; quaternion
    // products do not commute.
    localRotation = p ? (p->rotation().Inverse() * world).Normalized() : world;
}

void Transform::SetPositionAndRotation(Vec3 world, Quat worldRotation) {
    SetPosition(world);
    SetRotation(worldRotation);
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    // Scale, then rotate, then translate. Without rotation, scale 2 and position (1, 0, 0) take
    // (3, 0, 0) to (7, 0, 0).
    const Vec3 inParent = localRotation * local.Scale(localScale) + localPosition;
    const Transform* p = parent();
    return p ? p->TransformPoint(inParent) : inParent;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    const Transform* p = parent();
    // The ancestors are undone first, from the root down, then this level's steps in reverse
    // order.
    const Vec3 inParent = p ? p->InverseTransformPoint(world) : world;
    const Vec3 unrotated = localRotation.Inverse() * (inParent - localPosition);
    // An axis scaled to 0 has no inverse; it yields 0 instead of infinity or NaN.
    auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
    return {safeDiv(unrotated.x, localScale.x), safeDiv(unrotated.y, localScale.y), safeDiv(unrotated.z, localScale.z)};
}

void Transform::LookAt(Vec3 worldTarget, Vec3 worldUp) {
    OBL_ASSERT_MAIN_THREAD();
    const Vec3 dir = worldTarget - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation stays as it is.
    if (dir.SqrMagnitude() < 1e-12f) {
        return;
    }
    SetRotation(Quat::LookRotation(dir, worldUp));
}

}  // namespace obl
