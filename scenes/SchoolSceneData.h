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
    BuildSceneEntry scene;

    /// One info point: the panel's texts and where its marker floats, as
    /// seen from the head (yaw 0 is the content's forward, positive to the
    /// right; positive pitch is up).
    struct InfoPointData {
        std::string ueberschrift;
        std::string beschreibung;
        float yawDegrees = 0.0f;
        float pitchDegrees = 0.0f;
    };
    /// The info points of each video, by the video's 0-based index.
    std::array<std::vector<InfoPointData>, 9> infoPoints;

    /// How far the markers float from the head, in metres.
    float markerDistance = 2.5f;
    /// Marker and ring, in canvas units (1 mm).
    Vec2 markerSize;
    UiRect ringRect;
    /// The panel beside its marker: its place on the marker's canvas and
    /// the places of heading and description on the panel.
    UiRect panelRect;
    UiRect headingRect;
    int headingFontSize = 40;
    UiRect descriptionRect;
    int descriptionFontSize = 28;

    /// The gaze point shows only near markers not opened yet.
    bool gazePointOnlyNearMarkers = true;

    /// The picture the player decodes into, in pixels (2:1, as the 360°
    /// surface maps it).
    int pictureWidth = 1280;
    int pictureHeight = 640;
};

/// The school scene of this build.
const SchoolSceneData& SchoolData();

}  // namespace obl::scenes
