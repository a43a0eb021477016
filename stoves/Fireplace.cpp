#include "stoves/Fireplace.h"

#include "engine/ParticleSystem.h"

namespace obl {

void Fireplace::OnTriggerEnter(Collider& other) { (void)other; }

}  // namespace obl
