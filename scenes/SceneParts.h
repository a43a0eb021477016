#pragma once
// The pieces every scene of the build is made of, as a scene file would hold
// them: the camera rig with its centre-eye anchor (the main camera), the
// content root with its Recenterer, the scene's VideoDownloader with the
// download's sounds, its MountHeadsetController and the PICO hand input of
// both sides; and the UI elements the scenes lay out on world-space canvases. Each UI element's Transform carries its
// place on the canvas and its RectTransform its size, so rays and looks find it where it is drawn.

#include <string>

#include "scenes/SceneData.h"

namespace obl {
class AudioSource;
class Engine;
class Image;
class Recenterer;
class SceneObject;
class Text;
class VideoDownloader;
class VideoPlayer;
namespace meta {
class CameraRig;
class RayInteractable;
}  // namespace meta
namespace xr {
class HoverTarget;
}  // namespace xr
}  // namespace obl

namespace obl::scenes {

struct SceneBasics {
    meta::CameraRig& rig;
    /// The content root: the Recenterer places it at the user's feet.
    SceneObject& content;
    Recenterer& recenterer;
    VideoDownloader& downloader;
};

/// Builds the rig, the content root with its Recenterer, the downloader
/// with its ping and its success and error clips from `sounds`, the headset
/// mount handling and the PICO hands (PicoHands).
SceneBasics BuildSceneBasics(Engine& e, const SoundSource& sounds);

/// The sound of `player`'s audio track 0 through an AudioSource on the
/// player's object, so that the source's volume (0 mutes) and the filters
/// beside it apply.
AudioSource& AddVideoAudioSource(VideoPlayer& player);

/// A world-space canvas at `ort` (metres, in the parent's space), `size`
/// canvas units large at 1 mm per unit, with a dark panel.
SceneObject& WorldCanvas(Engine& e, const std::string& name, SceneObject& parent, Vec3 ort, Vec2 size);
/// A UI element on its parent's canvas.
SceneObject& UiElement(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect);
/// A white, centred text in the legacy UI font.
Text& TextField(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect, const std::string& text,
                int schriftgroesse);
/// The hover state of a selectable UI element of `rect` on `parent`: a
/// light frame around it, hidden, that a HoverFrame on the element shows.
/// Made before the element, so that the element lies over it.
SceneObject& HoverFrameFor(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect);
/// Connects `frame` to the hover of `target`'s hit surfaces (either may be
/// absent).
void ShowHoverFrame(SceneObject& target, SceneObject& frame, xr::HoverTarget* xri, meta::RayInteractable* ray);
/// A dwell ring (a radially filled image, empty) on the object "Kreis".
Image& Ring(Engine& e, SceneObject& parent, const UiRect& rect);

}  // namespace obl::scenes
