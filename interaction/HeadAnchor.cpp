#include "interaction/HeadAnchor.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/meta/CameraRig.h"

namespace obl {

Transform* HeadAnchor::Resolve(const meta::CameraRig* rig) {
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

}  // namespace obl
