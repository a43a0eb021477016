#pragma once
// Base of the UI components that live on a layout rectangle (canvas,
// graphics, slider, group). Their RectTransform is found on their object, or
// added on first use, so a builder may lay out an element right after
// AddComponent. Main thread only.

#include "engine/Component.h"

namespace obl {

class RectTransform;

class UIBehaviour : public Component {
public:
    /// The object's RectTransform (added when missing). Valid once the
    /// component is attached, which AddComponent has done when it returns.
    RectTransform& rectTransform();

protected:
    void Awake() override;
};

}  // namespace obl
