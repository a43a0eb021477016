#pragma once
// The material of the running experience's 360° surface, or nullptr: the
// head view takes its picture and its "_Tint" from it, so the fades show in
// snapshots and in the preview window alike.

#include <memory>

namespace obl {
class Engine;
class Material;
}  // namespace obl

namespace obl::scenes {

std::shared_ptr<Material> ExperienceSurface(Engine& engine);

}  // namespace obl::scenes
