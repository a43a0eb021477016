/*
 * Lays box and ball renderers along the joints of a tracked hand once per frame. LateUpdate first
 * decides whether the joint data can be used and hides the whole set if not; otherwise it
 * stretches boxes between joint pairs and moves balls to the tips. Bones() and Tips() are fixed
 * tables matched by index to the component's own lists, so their order must stay in step with
 * those.
 */
#include "device/HandVisual.h"

#include "engine/SceneObject.h"
#include "engine/ShapeRenderer.h"

namespace obl {

namespace {

using J = pico::HandJoint;

// Shorter than this, a bone has no direction to lie along.
constexpr float kShortestBone = 0.0005f;

}  // namespace

const std::vector<std::pair<J, J>>& HandVisual::Bones() {
    static const std::vector<std::pair<J, J>> bones = [] {
        std::vector<std::pair<J, J>> b{{J::Wrist, J::ThumbMetacarpal},
                                       {J::ThumbMetacarpal, J::ThumbProximal},
                                       {J::ThumbProximal, J::ThumbDistal},
                                       {J::ThumbDistal, J::ThumbTip}};
        // Each finger from the wrist through its metacarpal to its tip.
        for (int first : {6, 11, 16, 21}) {
            b.emplace_back(J::Wrist, static_cast<J>(first));
            // With first = 6 this adds 6-7, 7-8, 8-9 and 9-10, five bones with the one from the
            // wrist; the thumb's four make 24 in the table.
            for (int j = first; j < first + 4; ++j) {
                b.emplace_back(static_cast<J>(j), static_cast<J>(j + 1));
            }
        }
        return b;
    }();
    return bones;
}

const std::vector<J>& HandVisual::Tips() {
    static const std::vector<J> tips{J::ThumbTip, J::IndexTip, J::MiddleTip, J::RingTip, J::LittleTip};
    return tips;
}

void HandVisual::LateUpdate() {
    const pico::HandTracking* h = hand.Get();
    const bool usable = h && h->computed && static_cast<int>(h->handJoints.size()) >= pico::HandTracking::JointCount;
    if (!usable) {
        ShowAll(false);
        return;
    }
    for (std::size_t i = 0; i < bones.size() && i < Bones().size(); ++i) {
        ShapeRenderer* body = bones[i].Get();
        const Transform* from = h->Joint(Bones()[i].first);
        const Transform* to = h->Joint(Bones()[i].second);
        if (!body || !from || !to) {
            continue;
        }
        const Vec3 a = from->position();
        const Vec3 d = to->position() - a;
        const float length = d.Magnitude();
        // Joints that nearly coincide give LookRotation no usable direction, so the body is hidden
        // until the bone is long enough again.
        body->SetEnabled(length > kShortestBone);
        if (length <= kShortestBone) {
            continue;
        }
        // The box is centred on its origin: joints at z = 0 and z = 0.04 put it at 0.02 with a z
        // scale of 0.04.
        body->transform().SetPositionAndRotation(a + d * 0.5f, Quat::LookRotation(d, Vec3::Up()));
        body->transform().localScale = {1.0f, 1.0f, length};
    }
    for (std::size_t i = 0; i < tips.size() && i < Tips().size(); ++i) {
        const Transform* tip = h->Joint(Tips()[i]);
        if (ShapeRenderer* ball = tips[i].Get(); ball && tip) {
            // An earlier frame without usable joints may have switched the ball off.
            ball->SetEnabled(true);
            ball->transform().SetPositionAndRotation(tip->position(), Quat::Identity());
        }
    }
}

void HandVisual::ShowAll(bool shown) {
    for (const auto& body : bones) {
        if (ShapeRenderer* b = body.Get()) {
            b->SetEnabled(shown);
        }
    }
    for (const auto& ball : tips) {
        if (ShapeRenderer* b = ball.Get()) {
            b->SetEnabled(shown);
        }
    }
}

}  // namespace obl
