/*
 * Registers the build's three scenes with the engine, each as a name, a path and a function that
 * fills the scene when the engine calls it. Nothing is built here: the functions run later, so
 * they hold the sound source and the hook as copies of their own.
 */
#include "scenes/BuildScenes.h"

#include "engine/AudioClip.h"
#include "engine/Engine.h"
#include "scenes/SchoolScene.h"
#include "scenes/SchoolSceneData.h"
#include "scenes/StartScene.h"
#include "scenes/StartSceneData.h"
#include "scenes/StovesScene.h"
#include "scenes/StovesSceneData.h"

namespace obl::scenes {

namespace {

void Add(Engine& e, const BuildSceneEntry& scene, std::function<void(Engine&)> build,
         const std::function<void(Engine&)>& afterBuild) {
    e.AddSceneToBuild({scene.name, scene.pfad, [build = std::move(build), afterBuild](Engine& engine) {
                           build(engine);
                           if (afterBuild) {
                               afterBuild(engine);
                           }
                       }});
}

}  // namespace

std::shared_ptr<AudioClip> SilenceFor(const std::string& file) {
    constexpr int kRate = 48000;
    // The first kRate is the length in samples and the second the rate: 48000 samples at 48000 per
    // second last one second.
    return AudioClip::Create(file, kRate, 1, kRate, false);
}

void AddBuildScenes(Engine& e, const std::function<void(Engine&)>& afterBuild, SoundSource sounds) {
    // Calling an empty std::function throws, so the fallback goes in before the builders copy
    // `sounds`.
    if (!sounds) {
        sounds = SilenceFor;
    }
    Add(
        e, StartData().scene, [sounds](Engine& engine) { StartScene::Build(engine, StartData(), sounds); }, afterBuild);
    Add(
        e, SchoolData().scene, [sounds](Engine& engine) { SchoolScene::Build(engine, SchoolData(), sounds); },
        afterBuild);
    Add(
        e, StovesData().scene,
        [sounds = std::move(sounds)](Engine& engine) { StovesScene::Build(engine, StovesData(), sounds); }, afterBuild);
}

}  // namespace obl::scenes
