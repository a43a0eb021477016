/*
 * Stores a rectangle as anchor fractions and corner offsets and derives its size and pivot
 * position from them on each call, so the setters have only those fields to rewrite.
 */
#include "engine/RectTransform.h"

#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace {
Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
}  // namespace

RectTransform& RectTransform::Of(SceneObject& object) {
    if (auto* rt = object.GetComponent<RectTransform>()) {
        return *rt;
    }
    return object.AddComponent<RectTransform>();
}

void RectTransform::SetSizeDelta(Vec2 size) {
    OBL_ASSERT_MAIN_THREAD();
    // Taken before the offsets change, since sizeDelta() reads them. Growing from 100 to 200 with
    // pivot 0.25 moves the corners from -50 and 50 to -75 and 125.
    const Vec2 change = size - sizeDelta();
    offsetMin = offsetMin - Mul(change, pivot);
    offsetMax = offsetMax + Mul(change, Vec2{1.0f - pivot.x, 1.0f - pivot.y});
}

Vec2 RectTransform::anchoredPosition() const { return offsetMin + Mul(sizeDelta(), pivot); }

void RectTransform::SetAnchoredPosition(Vec2 position) {
    OBL_ASSERT_MAIN_THREAD();
    const Vec2 move = position - anchoredPosition();
    offsetMin = offsetMin + move;
    offsetMax = offsetMax + move;
}

void RectTransform::Stretch(Vec2 min, Vec2 max) {
    OBL_ASSERT_MAIN_THREAD();
    anchorMin = min;
    anchorMax = max;
    offsetMin = {};
    offsetMax = {};
}

RectTransform* RectTransform::ParentRect() const {
    SceneObject* parent = gameObject().Parent();
    return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::RectSize() const {
    const RectTransform* parent = ParentRect();
    if (!parent) {
        return sizeDelta();
    }
    // A child anchored 0 to 1 in an 800-wide parent with sizeDelta -20 is 780 wide.
    return Mul(parent->RectSize(), anchorMax - anchorMin) + sizeDelta();
}

}  // namespace obl
