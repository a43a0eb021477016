#pragma once
// Starts a burst of its object's particles each time the object is shown,
// as a firework or flame that a scene reveals should go off when it appears
// (the sequence only shows and hides it). Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"

namespace obl {
class ParticleSystem;
}  // namespace obl

namespace obl {

class PlayOnShow : public Component {
public:
    Ref<ParticleSystem> particles;

protected:
    void OnEnable() override;
};

}  // namespace obl
