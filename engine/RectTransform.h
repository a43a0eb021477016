#pragma once
// The layout rectangle of a UI element, relative to the rectangle of its
// parent's RectTransform (the parent object's; a RectTransform whose parent
// object has none is a root and is exactly `sizeDelta()` large).
//
// The anchors are fractions of the parent rectangle (0..1 per axis) and the
// offsets are the distances in canvas units of this rectangle's lower-left
// and upper-right corners from their anchors. The usual relations hold:
//   sizeDelta        = offsetMax - offsetMin
//   anchoredPosition = offsetMin + sizeDelta * pivot   (pivot relative to the anchors)
//   size             = parentSize * (anchorMax - anchorMin) + sizeDelta
// A UI element built in code sets either the anchors and offsets (stretched
// elements) or the anchors, pivot, sizeDelta and anchoredPosition (boxes).
// Main thread only; owned by its SceneObject like every component.

#include "engine/Component.h"
#include "engine/Math.h"

namespace obl {

class SceneObject;

class RectTransform final : public Component {
public:
    /// The RectTransform of `object`, added when it has none yet.
    static RectTransform& Of(SceneObject& object);

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    /// Lower-left corner relative to anchorMin, in canvas units.
    Vec2 offsetMin{-50.0f, -50.0f};
    /// Upper-right corner relative to anchorMax, in canvas units.
    Vec2 offsetMax{50.0f, 50.0f};
    /// The point the rectangle turns and scales about, as a fraction of its size.
    Vec2 pivot{0.5f, 0.5f};

    Vec2 sizeDelta() const { return offsetMax - offsetMin; }
    /// Changes the size about the pivot: the pivot stays where it is.
    void SetSizeDelta(Vec2 size);
    /// The pivot's position relative to the anchors' reference point (the
    /// anchor point interpolated by the pivot).
    Vec2 anchoredPosition() const;
    /// Moves the rectangle so that its pivot lands at `position`; the size stays.
    void SetAnchoredPosition(Vec2 position);
    /// Sets the anchors and clears both offsets: the rectangle then covers
    /// exactly the anchored area of its parent ((0,0)-(1,1) fills it).
    void Stretch(Vec2 min = {0.0f, 0.0f}, Vec2 max = {1.0f, 1.0f});

    /// The RectTransform of the parent object, or nullptr for a root.
    RectTransform* ParentRect() const;
    /// Width and height in canvas units, resolved up the chain of parents.
    Vec2 RectSize() const;
};

}  // namespace obl
