#pragma once
// Shapes of scene data shared by the scenes' data files: where a UI element
// stands on its canvas and what a dwell button shows; and where a scene gets
// its sound clips from.

#include <functional>
#include <memory>
#include <string>

#include "engine/Math.h"

namespace obl {
class AudioClip;
}  // namespace obl

namespace obl::scenes {

/// A UI element's rectangle on its canvas, in canvas units (1 mm): its
/// centre relative to the canvas centre (x right, y up) and its size.
struct UiRect {
    Vec2 center;
    Vec2 size;
};

/// A dwell button: the object's name, its label and its rectangle.
struct ButtonData {
    std::string object;
    std::string beschriftung;
    UiRect rect;
};

/// A scene of the build: the name the engine knows it by and its path (the
/// file name without folder and extension is what buttons name).
struct BuildSceneEntry {
    std::string name;
    std::string pfad;
};

/// The clip of a sound file named by its path below the host's sounds
/// folder ("oefen/lob.wav"); never empty, whatever the file's fate.
using SoundSource = std::function<std::shared_ptr<AudioClip>(const std::string& file)>;

}  // namespace obl::scenes
