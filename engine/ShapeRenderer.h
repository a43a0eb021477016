#pragma once
// A plain shaded body that is only seen, never touched: a box or a ball of
// one colour, placed by its object's Transform (size times the object's
// scale). What the visitor's hands, controllers and pointers are drawn with;
// unlike a collider it takes no part in physics. Main thread only.

#include "engine/ColliderShape.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace obl {

class ShapeRenderer : public Component {
public:
    ColliderShape::Kind kind = ColliderShape::Kind::Box;
    /// The box's edges, or the ball's diameter in `size.x`, before scaling.
    Vec3 size{0.1f, 0.1f, 0.1f};
    Color color = Color::White();

    /// The body in world space.
    ColliderShape WorldShape() const;
};

}  // namespace obl
