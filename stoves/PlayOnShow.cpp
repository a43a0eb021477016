/*
 * Plays the assigned particles whenever the component is enabled, if there are any.
 */
#include "stoves/PlayOnShow.h"

#include "engine/ParticleSystem.h"

namespace obl {

void PlayOnShow::OnEnable() {
    if (particles) {
        particles->Play();
    }
}

}  // namespace obl
