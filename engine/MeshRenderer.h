#pragma once
// Draws a built-in mesh of its object with a material. The only mesh so far
// is the flat 1 × 1 square in the object's local x/y plane, facing along its
// forward axis, which CreateQuad builds with a renderer and a box collider
// as a primitive does. Main thread only.

#include <memory>
#include <string>

#include "engine/Component.h"

namespace obl {

class Engine;
class Material;
class SceneObject;

class MeshRenderer : public Component {
public:
    enum class Mesh { Quad };

    Mesh mesh = Mesh::Quad;
    /// Drawn with; shared with whoever made it. Absent draws nothing.
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;
    bool receiveShadows = true;

    /// An active object with a square mesh, its renderer and a flat box
    /// collider (1 × 1 × 0) in the active scene, at the scene's top level.
    static SceneObject& CreateQuad(Engine& engine, std::string name);
};

}  // namespace obl
