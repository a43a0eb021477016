/*
 * Searches the engine's components for a school or stoves experience that has a video material and
 * returns the first one found, or null when there is none.
 */
#include "scenes/ExperienceSurface.h"

#include "engine/Engine.h"
#include "school/SchoolExperience.h"
#include "stoves/GameManager.h"

namespace obl::scenes {

std::shared_ptr<Material> ExperienceSurface(Engine& engine) {
    // Both experiences fade their 360° surface through this material's tint.
    std::shared_ptr<Material> material;
    engine.ForEachComponent([&](Component& c) {
        // The walk goes on after a match, so this keeps the first one from being replaced.
        if (material) {
            return;
        }
        if (auto* schule = dynamic_cast<SchoolExperience*>(&c); schule && schule->videoMaterial) {
            material = schule->videoMaterial;
        } else if (auto* oefen = dynamic_cast<GameManager*>(&c); oefen && oefen->videoMaterial) {
            material = oefen->videoMaterial;
        }
    });
    return material;
}

}  // namespace obl::scenes
