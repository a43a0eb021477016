/*
 * Registers three scenes with the engine, each as a callback that runs the scene's builder and
 * then the host's afterBuild. Two scenes have builders of their own, while the third is put
 * together here from the basic set-up and a placeholder.
 */
#include "app/scenes/BuildScenes.h"

#include "app/scenes/ErlebnisPlatzhalter.h"
#include "app/scenes/ExperienceSceneData.h"
#include "app/scenes/SceneParts.h"
#include "app/scenes/SchoolScene.h"
#include "app/scenes/SchoolSceneData.h"
#include "app/scenes/StartScene.h"
#include "app/scenes/StartSceneData.h"
#include "device/PermissionRequester.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace obl::app {

namespace {

void BaueErlebnisSzene(Engine& e, const ExperienceSceneData& d) {
    BaueGrundausstattung(e);
    e.CreateObject("PermissionRequester").AddComponent<PermissionRequester>();
    e.CreateObject("ErlebnisPlatzhalter").AddComponent<ErlebnisPlatzhalter>().meldung = d.meldung;
}

// The callback owns its copies of both functions, so it does not depend on the arguments still
// existing when it runs. An empty afterBuild is skipped.
void Add(Engine& e, const BuildSzene& szene, std::function<void(Engine&)> build,
         const std::function<void(Engine&)>& afterBuild) {
    e.AddSceneToBuild({szene.name, szene.pfad, [build = std::move(build), afterBuild](Engine& engine) {
                           build(engine);
                           if (afterBuild) {
                               afterBuild(engine);
                           }
                       }});
}

}  // namespace

void AddBuildScenes(Engine& e, const std::function<void(Engine&)>& afterBuild) {
    Add(
        e, StartSzenenDaten().szene, [](Engine& engine) { StartScene::Build(engine, StartSzenenDaten()); }, afterBuild);
    Add(
        e, SchulSzenenDaten().szene, [](Engine& engine) { SchoolScene::Build(engine, SchulSzenenDaten()); },
        afterBuild);
    // Captured by reference, so the data must live as long as the registered callback.
    const ExperienceSceneData& oefen = OefenSzenenDaten();
    Add(
        e, oefen.szene, [&oefen](Engine& engine) { BaueErlebnisSzene(engine, oefen); }, afterBuild);
}

}  // namespace obl::app
