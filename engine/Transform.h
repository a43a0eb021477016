#pragma once
// Local pose of a scene object relative to its parent; the world pose is
// derived on demand by walking up the parents (scenes here are shallow).
// Owned by its SceneObject and lives exactly as long.

#include "engine/Math.h"
#include "engine/Object.h"

namespace obl {

class SceneObject;

class Transform final : public Object {
public:
    explicit Transform(SceneObject& owner);

    SceneObject& gameObject() const { return _owner; }
    /// The parent's transform, or nullptr for a root object.
    Transform* parent() const;

    Vec3 localPosition = Vec3::Zero();
    Quat localRotation = Quat::Identity();
    Vec3 localScale = Vec3::One();

    Vec3 position() const;
    Quat rotation() const;
    /// Product of the scales up the chain (no shear is modelled).
    Vec3 lossyScale() const;
    void SetPosition(Vec3 world);
    void SetRotation(Quat world);
    void SetPositionAndRotation(Vec3 world, Quat worldRotation);

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return rotation().Inverse() * world; }
    /// Turns the forward axis towards a world point.
    void LookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::Up());

private:
    SceneObject& _owner;
};

}  // namespace obl
