/*
 * Builds a square whose flat collider matches its mesh; it has no material yet, so the caller must
 * assign one.
 */
#include "engine/MeshRenderer.h"

#include "engine/BoxCollider.h"
#include "engine/Engine.h"

namespace obl {

SceneObject& MeshRenderer::CreateQuad(Engine& engine, std::string name) {
    SceneObject& object = engine.CreateObject(std::move(name));
    object.AddComponent<MeshRenderer>();
    object.AddComponent<BoxCollider>().size = {1.0f, 1.0f, 0.0f};
    return object;
}

}  // namespace obl
