#pragma once
// Shared opacity and input switches for a whole UI subtree: the alpha of every
// graphic below is multiplied by the alphas of the groups above it.

#include "engine/UIBehaviour.h"

namespace obl {

class SceneObject;

class CanvasGroup : public UIBehaviour {
public:
    /// Opacity of the subtree, 0..1 (values outside are clamped when applied).
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// Stops the multiplication at this group: groups above it are ignored.
    bool ignoreParentGroups = false;

    /// The opacity the groups on `object` and above it give it (1 without
    /// groups). Disabled groups do not count.
    static float EffectiveAlpha(const SceneObject& object);
};

}  // namespace obl
