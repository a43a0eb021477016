/*
 * Walks from an object up to its root, multiplying the clamped alphas of enabled groups: 0.5 under
 * 0.5 gives 0.25.
 */
#include "engine/CanvasGroup.h"

#include "engine/SceneObject.h"

namespace obl {

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1.0f;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        const auto* group = o->GetComponent<CanvasGroup>();
        if (!group || !group->enabled()) {
            continue;
        }
        alpha *= Clamp01(group->alpha);
        // Tested after multiplying, so this group's own alpha still counts.
        if (group->ignoreParentGroups) {
            break;
        }
    }
    return alpha;
}

}  // namespace obl
