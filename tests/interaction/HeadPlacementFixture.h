#pragma once
// A scene with a head to place content against: a main camera and/or a camera
// rig with its centre-eye anchor, plus helpers to compare poses.

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "platform/meta/CameraRig.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/VecNear.h"

namespace obl::test {

class HeadPlacementTest : public EngineTest {
protected:
    /// A main camera at `position` with `rotation`.
    Transform& AddMainCamera(Vec3 position, Quat rotation = Quat::Identity()) {
        SceneObject& obj = engine().CreateObject("Main Camera");
        obj.tag = "MainCamera";
        obj.AddComponent<Camera>();
        obj.transform().SetPositionAndRotation(position, rotation);
        return obj.transform();
    }

    /// A camera rig whose centre-eye anchor is at `position` with `rotation`.
    meta::CameraRig& AddRig(Vec3 position, Quat rotation = Quat::Identity()) {
        auto& rig = engine().CreateObject("Rig").AddComponent<meta::CameraRig>();
        rig.CreateAnchors().SetPositionAndRotation(position, rotation);
        return rig;
    }
};

}  // namespace obl::test
