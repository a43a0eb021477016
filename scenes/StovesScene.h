#pragma once
// The stoves scene, wired in code from its data (StovesSceneData) as a scene
// file would be: the sequence (GameManager) with one video player per stage
// on the 360° surface's material, the basket's and the fireplace's counting
// zones with the fire inside the fireplace's, the sticks on their bench, the
// two quiz panels with their answer buttons, correct-answer frames and
// fireworks, the hourglass, every sound source with its clip, the scene's
// downloader and Recenterer, the camera rig. The objects a scenario
// addresses are named "Basket", "Fireplace", "Stick1" …, "Quiz1", "Quiz2"
// and "Quiz1Answer1" …, "Quiz2Answer1" ….

#include "scenes/SceneData.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::scenes {

struct StovesSceneData;

class StovesScene {
public:
    StovesScene() = delete;

    /// Builds the scene into `e` (inside the scene load's AwakeBatch); the
    /// sound sources get their clips from `sounds`.
    static void Build(Engine& e, const StovesSceneData& daten, const SoundSource& sounds);
};

}  // namespace obl::scenes
