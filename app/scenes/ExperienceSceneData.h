#pragma once
// The experience scenes of this build whose experiences are not built yet:
// which scene, and the one line each logs when it starts.

#include <string>

#include "app/scenes/SceneData.h"

namespace obl::app {

struct ExperienceSceneData {
    BuildSzene szene;
    std::string erlebnisKennung;
    std::string meldung;
};

const ExperienceSceneData& OefenSzenenDaten();

}  // namespace obl::app
