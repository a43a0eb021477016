#pragma once
// What the start scene shows and where: the question's wording, the button
// labels, the experiences offered, the layout and the version text. A
// content editor changes these in StartSceneData.cpp; StartScene.cpp only
// wires the components to them.

#include <string>
#include <vector>

#include "scenes/SceneData.h"

namespace obl::scenes {

struct StartSceneData {
    BuildSzene szene;

    // The question (under the content root, which stands at the user's feet
    // 0.7 m below the eyes, facing the user's heading).
    Vec3 frageOrt;
    Vec2 frageGroesse;
    std::string frageText;
    UiPlatz frageTextPlatz;
    int frageSchriftgroesse = 40;
    KnopfDaten jaKnopf;
    KnopfDaten neinKnopf;
    UiPlatz restzeitPlatz;
    int restzeitSchriftgroesse = 28;

    // The selection.
    Vec3 auswahlOrt;
    Vec2 auswahlGroesse;
    std::string auswahlTitel;
    UiPlatz auswahlTitelPlatz;
    int auswahlTitelSchriftgroesse = 40;
    struct Erlebnis {
        KnopfDaten knopf;
        std::string szenenName;
        /// Its videos' folder, whose first video gives the tile its picture.
        std::string erlebnisKennung;
    };
    std::vector<Erlebnis> erlebnisse;

    int knopfSchriftgroesse = 48;
    /// The experience tiles' labels: their headings.
    int kachelSchriftgroesse = 56;
    /// The dwell ring's rectangle inside each button.
    UiPlatz ringPlatz;

    std::string versionText;
};

/// The start scene of this build.
const StartSceneData& StartSzenenDaten();

}  // namespace obl::scenes
