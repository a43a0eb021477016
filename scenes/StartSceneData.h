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
    BuildSceneEntry scene;

    // The question (under the content root, which stands at the user's feet
    // 0.7 m below the eyes, facing the user's heading).
    Vec3 questionPosition;
    Vec2 questionSize;
    std::string questionText;
    UiRect questionTextRect;
    int questionFontSize = 40;
    ButtonData jaKnopf;
    ButtonData neinKnopf;
    UiRect timeLeftRect;
    int timeLeftFontSize = 28;

    // The selection.
    Vec3 selectionPosition;
    Vec2 selectionSize;
    std::string selectionTitle;
    UiRect selectionTitleRect;
    int selectionTitleFontSize = 40;
    struct Erlebnis {
        ButtonData button;
        std::string szenenName;
        /// Its videos' folder, whose first video gives the tile its picture.
        std::string erlebnisKennung;
    };
    std::vector<Erlebnis> experiences;

    int buttonFontSize = 48;
    /// The experience tiles' labels: their headings.
    int tileFontSize = 56;
    /// The dwell ring's rectangle inside each button.
    UiRect ringRect;

    std::string versionText;
};

/// The start scene of this build.
const StartSceneData& StartData();

}  // namespace obl::scenes
