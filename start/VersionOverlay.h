#pragma once
// Shows the app's version text for a moment when its scene starts: a small
// black box with white text in the middle of the screen output, drawn on top
// of the rendered picture, removed after `displayDurationSeconds` of scaled
// time (a time scale of 0 keeps it up). Built in code, needs no assets.
// Main thread only.

#include <string>

#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace obl {

class VersionOverlay : public Component {
public:
    /// The text shown.
    std::string versionText = "v1.0.0";
    /// How long the overlay stays, in seconds of scaled time.
    float displayDurationSeconds = 1.0f;
    /// The overlay ("VersionOverlayCanvas") while it exists.
    Ref<Canvas> _canvas;

protected:
    void Start() override;

private:
    Routine Ablauf();
    void CreateOverlay();
};

}  // namespace obl
