/*
 * Plays the assigned particle system, if any, whenever OnEnable runs.
 */
#include "app/scenes/SpieltBeimZeigen.h"

#include "engine/ParticleSystem.h"

namespace obl::app {

void SpieltBeimZeigen::OnEnable() {
    if (teilchen) {
        teilchen->Play();
    }
}

}  // namespace obl::app
