#include "interaction/HeadAnchor.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ThreadCheck.h"
#include "engine/Transform.h"
#include "platform/meta/CameraRig.h"

namespace obl {

namespace {
// Below this squared horizontal length the head looks (almost) straight up
// or down and has no usable heading.
constexpr float kMinHeadingSqr = 0.0001f;
}  // namespace

Transform* HeadAnchor::Resolve(const meta::CameraRig* rig) {
    OBL_ASSERT_MAIN_THREAD();
    if (rig) {
        if (Transform* eye = rig->CenterEyeAnchor()) {
            return eye;
        }
    }
    const Engine* engine = Engine::Current();
    if (!engine) {
        return nullptr;
    }
    Camera* camera = engine->MainCamera();
    return camera ? &camera->transform() : nullptr;
}

Vec3 HeadAnchor::Blickrichtung(const Transform& head) {
    Vec3 f = head.forward();
    f.y = 0.0f;
    if (f.x * f.x + f.z * f.z < kMinHeadingSqr) {
        return Vec3::Forward();
    }
    return f.Normalized();
}

}  // namespace obl
