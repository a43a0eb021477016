#pragma once
// Sticks, counting zones and a fire on the real physics step: a stick is
// carried as a hand carries it (kinematic, moved a little each frame), so
// the zones see trigger enter and exit as they would in the headset. The
// head is placed as for any head-relative content.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/LogCapture.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "engine/SphereCollider.h"
#include "stoves/Stick.h"
#include "stoves/StickCounter.h"
#include "tests/interaction/HeadPlacementFixture.h"

namespace obl::test {

class StickSceneTest : public HeadPlacementTest {
protected:
    /// A stick of 5 cm radius at `position`, lying still (kinematic) as the
    /// scene keeps its sticks until a hand takes one.
    Stick& AddStick(const std::string& name, Vec3 position, SceneObject* parent = nullptr,
                    Quat rotation = Quat::Identity()) {
        SceneObject& obj = engine().CreateObject(name, parent);
        obj.transform().localPosition = position;
        obj.transform().localRotation = rotation;
        obj.AddComponent<SphereCollider>().radius = 0.05f;
        Rigidbody& body = obj.AddComponent<Rigidbody>();
        body.isKinematic = true;
        body.useGravity = false;
        return obj.AddComponent<Stick>();
    }

    /// A trigger box of `size` around `position` with a counter whose counts
    /// land in `counts`.
    StickCounter& AddZone(const std::string& name, Vec3 position, Vec3 size, std::vector<int>& counts) {
        SceneObject& obj = engine().CreateObject(name);
        obj.transform().localPosition = position;
        auto& box = obj.AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = size;
        auto& counter = obj.AddComponent<StickCounter>();
        _subscriptions.push_back(counter.StickCountChanged()->Subscribe([&counts](int n) { counts.push_back(n); }));
        return counter;
    }

    /// Carries `stick` in a straight line to `target` over `frames` frames,
    /// one physics step each.
    void CarryTo(Stick& stick, Vec3 target, int frames = 10) {
        Transform& t = stick.transform();
        const Vec3 from = t.position();
        for (int i = 1; i <= frames; ++i) {
            t.SetPosition(from + (target - from) * (static_cast<float>(i) / static_cast<float>(frames)));
            Step();
        }
    }

    LogCapture log;

private:
    std::vector<Subscription> _subscriptions;
};

}  // namespace obl::test
