#pragma once
// The school scene, wired in code from its data (SchoolSceneData) as a scene
// file would be: the sequence with its video player and the 360° surface's
// material, one info group per video under the anchor that keeps the info
// points centred on the head, each info point a marker with its ring and its
// panel, the gaze point, the scene's downloader and Recenterer, the camera
// rig. Info markers are named "InfoPunkt <video>-<n>", so a scenario can
// look at them by name.

#include "scenes/SceneData.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::scenes {

struct SchoolSceneData;

class SchoolScene {
public:
    SchoolScene() = delete;

    /// Builds the scene into `e` (inside the scene load's AwakeBatch); the
    /// download's sounds come from `sounds`.
    static void Build(Engine& e, const SchoolSceneData& daten, const SoundSource& sounds);
};

}  // namespace obl::scenes
