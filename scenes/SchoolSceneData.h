#pragma once
// What the school scene shows and where: the info points of each video with
// their texts and their directions in the 360° picture, the look of markers
// and panels, the picture size on the desktop and the gaze point's setting.
// A content editor changes these in SchoolSceneData.cpp; SchoolScene.cpp
// only wires the components to them.

#include <array>
#include <string>
#include <vector>

#include "scenes/SceneData.h"

namespace obl::scenes {

struct SchoolSceneData {
    BuildSzene szene;

    /// One info point: the panel's texts and where its marker floats, as
    /// seen from the head (yaw 0 is the content's forward, positive to the
    /// right; positive pitch is up).
    struct InfoPunktDaten {
        std::string ueberschrift;
        std::string beschreibung;
        float gierGrad = 0.0f;
        float neigungGrad = 0.0f;
    };
    /// The info points of each video, by the video's 0-based index.
    std::array<std::vector<InfoPunktDaten>, 9> infoPunkte;

    /// How far the markers float from the head, in metres.
    float markenAbstand = 2.5f;
    /// Marker and ring, in canvas units (1 mm).
    Vec2 markenGroesse;
    UiPlatz ringPlatz;
    /// The panel beside its marker: its place on the marker's canvas and
    /// the places of heading and description on the panel.
    UiPlatz tafelPlatz;
    UiPlatz ueberschriftPlatz;
    int ueberschriftSchriftgroesse = 40;
    UiPlatz beschreibungPlatz;
    int beschreibungSchriftgroesse = 28;

    /// The gaze point shows only near markers not opened yet.
    bool blickpunktNurNahZielen = true;

    /// The picture the player decodes into, in pixels (2:1, as the 360°
    /// surface maps it).
    int bildBreite = 1280;
    int bildHoehe = 640;
};

/// The school scene of this build.
const SchoolSceneData& SchulSzenenDaten();

}  // namespace obl::scenes
