#pragma once
// The scenes of this build, in build order: "Start", "Schule", "Oefen".
// `afterBuild` runs after each scene has been built and before its
// components wake (the host applies its settings there). `sounds` gives
// the scenes their sound clips; without it every clip is a second of
// silence (for runs that hear nothing).

#include <functional>

#include "scenes/SceneData.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::scenes {

void AddBuildScenes(Engine& e, const std::function<void(Engine&)>& afterBuild, SoundSource sounds = {});

/// A second of silence named after `file`, for a sound that has no clip.
std::shared_ptr<AudioClip> SilenceFor(const std::string& file);

}  // namespace obl::scenes
