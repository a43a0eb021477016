#pragma once
// The message panel built in code: a world-space canvas (900 × 280 units at
// scale 0.001, so 0.9 m × 0.28 m) with a black panel at 85 % opacity and one
// white centred text, kept in front of the user's head. The selection builds
// one; an experience may build a twin under its own name and at its own
// distance. Stateless helpers; the owner keeps the canvas and text and
// destroys them with its scene. Main thread only.

#include <optional>
#include <string>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace obl {

class Canvas;
class Engine;
class Object;
class Text;
class Transform;
namespace meta {
class CameraRig;
}  // namespace meta

class Meldungstafel {
public:
    Meldungstafel() = delete;

    /// The text's size, in canvas units.
    static constexpr int kFontSize = 30;
    /// The message panels' backing: black at 85 %.
    static constexpr float kPanelOpacity = 0.85f;

    /// The built panel: its canvas (on the root object `name`) and its text.
    struct Parts {
        Canvas* canvas = nullptr;
        Text* text = nullptr;
    };

    /// Where the panel stands relative to the head: `abstand` metres ahead
    /// along the head's horizontal viewing direction and `height` metres above
    /// eye height (negative: below); and how opaque its black backing is.
    struct Placement {
        float abstand = 1.4f;
        float height = -0.05f;
        float opacity = kPanelOpacity;
    };

    /// Builds the panel as a root object `name` with an empty text. When a
    /// step fails (no built-in font), logs the error "Meldungstafel konnte
    /// nicht aufgebaut werden: …" about `kontext`, destroys what was built and
    /// returns nothing; the caller may try again with its next message.
    static std::optional<Parts> Build(Engine& engine, const std::string& name, const Object* kontext,
                                      float opacity = kPanelOpacity);

    /// Puts the panel's transform in front of the head of `rig` (see
    /// HeadAnchor), turned about the vertical axis only to face along the
    /// viewing direction; without a head at (0, 1.5, 2) facing world forward.
    static void Place(Transform& tafel, const meta::CameraRig* rig, Placement platz);

    /// The owner's side: `canvas` and `text` are its references to the
    /// panel. Shows `inhalt` on the panel, building and placing it first when
    /// there is none; after a failed build both stay empty, so the next
    /// message tries again.
    static void Show(Engine& engine, const std::string& name, const Object* kontext, Ref<Canvas>& canvas,
                     Ref<Text>& text, const std::string& inhalt, const meta::CameraRig* rig, Placement platz);
    /// Places the panel of `canvas` if it exists.
    static void Place(const Ref<Canvas>& canvas, const meta::CameraRig* rig, Placement platz);
};

}  // namespace obl
