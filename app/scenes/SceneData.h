#pragma once
// Shapes of scene data shared by the scenes' data files: where a UI element
// stands on its canvas and what a dwell button shows.

#include <string>

#include "engine/Math.h"

namespace obl::app {

/// A UI element's rectangle on its canvas, in canvas units (1 mm): its
/// centre relative to the canvas centre (x right, y up) and its size.
struct UiPlatz {
    Vec2 mitte;
    Vec2 groesse;
};

/// A dwell button: the object's name, its label and its rectangle.
struct KnopfDaten {
    std::string objekt;
    std::string beschriftung;
    UiPlatz platz;
};

/// A scene of the build: the name the engine knows it by and its path (the
/// file name without folder and extension is what buttons name).
struct BuildSzene {
    std::string name;
    std::string pfad;
};

}  // namespace obl::app
