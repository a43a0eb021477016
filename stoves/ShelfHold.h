#pragma once
// The bench a stick lies on: once the stick's safety reset has set it back
// where it lay, at rest, the bench holds it there again. The engine has no
// collision response, so without it a stick thrown and set back would fall
// through its bench at once and be reset over and over. A stick is held
// (kinematic) while it lies and while a hand carries it; it falls only
// between a throw and its reset. Sits after the Stick on the stick's object,
// so it sees the reset of the same frame. Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"

namespace obl {
class Rigidbody;
class Stick;
}  // namespace obl

namespace obl {

class ShelfHold : public Component {
public:
    Ref<Stick> stick;
    Ref<Rigidbody> body;

protected:
    void LateUpdate() override;
};

}  // namespace obl
