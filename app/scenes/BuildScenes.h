#pragma once
// The scenes of this build, in build order: "Start", "Schule", "Oefen".
// `afterBuild` runs after each scene has been built and before its
// components wake (the host applies its settings there).

#include <functional>

namespace obl {
class Engine;
}  // namespace obl

namespace obl::app {

void AddBuildScenes(Engine& e, const std::function<void(Engine&)>& afterBuild);

}  // namespace obl::app
