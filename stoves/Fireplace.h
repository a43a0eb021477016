#pragma once
// The fire's trigger: a stick that enters vanishes in a burst of flame. The
// fireplace's StickCounter, whose zone encloses this trigger, does the
// counting. Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"

namespace obl {

class ParticleSystem;

class Fireplace : public Component {
public:
    /// The flame burst played when a stick enters.
    Ref<ParticleSystem> fireAddPS;

protected:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace obl
