#pragma once
// The start scene, wired in code from its data (StartSceneData) as a scene
// file would be: the loading sequence, the question with its yes and no
// dwell buttons and countdown line, the experience selection with one
// button per experience, the scene's downloader and Recenterer, the camera
// rig and the version overlay. Objects are named after the fields that
// point at them.

#include "scenes/SceneData.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::scenes {

struct StartSceneData;

class StartScene {
public:
    StartScene() = delete;

    /// Builds the scene into `e` (inside the scene load's AwakeBatch); the
    /// download's sounds come from `sounds`.
    static void Build(Engine& e, const StartSceneData& daten, const SoundSource& sounds);
};

}  // namespace obl::scenes
