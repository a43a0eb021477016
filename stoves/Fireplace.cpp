/*
 * Reacts to colliders whose own object carries a Stick: the object is deactivated first, then the
 * burst plays if one is assigned.
 */
#include "stoves/Fireplace.h"

#include "engine/Collider.h"
#include "engine/ParticleSystem.h"
#include "engine/SceneObject.h"
#include "stoves/Stick.h"

namespace obl {

void Fireplace::OnTriggerEnter(Collider& other) {
    Stick* stick = other.gameObject().GetComponent<Stick>();
    if (!stick) {
        return;
    }
    stick->gameObject().SetActive(false);
    if (ParticleSystem* burst = fireAddPS.Get()) {
        burst->Play();
    }
}

}  // namespace obl
