#pragma once
// Base of the drawn UI elements (images, texts): a colour that tints the
// element and whether pointers can hit it.

#include "engine/Math.h"
#include "engine/UIBehaviour.h"

namespace obl {

class Graphic : public UIBehaviour {
public:
    /// Multiplies the element's pixels; alpha is its opacity.
    Color color = Color::White();
    /// Whether a GraphicRaycaster on the canvas counts hits on this element.
    bool raycastTarget = true;
};

}  // namespace obl
