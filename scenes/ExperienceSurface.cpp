#include "scenes/ExperienceSurface.h"

#include "engine/Engine.h"
#include "school/SchoolExperience.h"
#include "stoves/GameManager.h"

namespace obl::scenes {

std::shared_ptr<Material> ExperienceSurface(Engine& engine) {
    // Both experiences fade their 360° surface through this material's tint;
    // a scene holds one of them.
    for (const SchoolExperience& schule : engine.Live<SchoolExperience>()) {
        if (schule.videoMaterial) {
            return schule.videoMaterial;
        }
    }
    for (const GameManager& oefen : engine.Live<GameManager>()) {
        if (oefen.videoMaterial) {
            return oefen.videoMaterial;
        }
    }
    return nullptr;
}

}  // namespace obl::scenes
