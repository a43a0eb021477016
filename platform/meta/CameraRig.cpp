/*
 * Builds the anchor chain from the top down, since each object is created under its parent, then
 * publishes the innermost transform through centerEyeAnchor.
 */
#include "platform/meta/CameraRig.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl::meta {

Transform& CameraRig::CreateAnchors() {
    OBL_ASSERT_MAIN_THREAD();
    Engine& e = engine();
    SceneObject& space = e.CreateObject("TrackingSpace", &gameObject());
    SceneObject& eye = e.CreateObject("CenterEyeAnchor", &space);
    centerEyeAnchor = eye.transform();
    return eye.transform();
}

}  // namespace obl::meta
