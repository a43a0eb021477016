#include "engine/UIBehaviour.h"

#include "engine/RectTransform.h"
#include "engine/SceneObject.h"

namespace obl {

RectTransform& UIBehaviour::rectTransform() { return RectTransform::Of(gameObject()); }

// Readers that look the rectangle up with GetComponent find it even when the
// builder never touched the layout.
void UIBehaviour::Awake() { rectTransform(); }

}  // namespace obl
