#include "stoves/Stick.h"

#include "engine/Transform.h"

namespace obl {

void Stick::ResetToInitialPose() {}

Transform* Stick::GetHeadTransform() const { return nullptr; }

void Stick::Awake() {}

void Stick::LateUpdate() {}

}  // namespace obl
