/*
 * Creates the objects that the scenes have in common and the building blocks of their canvases.
 * BuildSceneBasics makes the rig first, because the recentring, the downloader and the PICO hands
 * are all tied to it, and returns references for the scene to wire up further. On the UI side
 * WorldCanvas sets the scale of 1 mm per unit, and elements made below it by UiElement, directly
 * or through the text, frame and ring helpers, inherit that scale and give their places and sizes
 * in the same units.
 */
#include "scenes/SceneParts.h"

#include "content/VideoDownloader.h"
#include "device/MountHeadsetController.h"
#include "engine/AudioListener.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "interaction/HoverFrame.h"
#include "interaction/ReadablePanel.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "scenes/GeneratedPictures.h"
#include "scenes/PicoHands.h"

namespace obl::scenes {

namespace {

constexpr float kCanvasScale = 0.001f;  // one canvas unit is 1 mm
constexpr Color kRingColor{0.35f, 0.8f, 1.0f, 1.0f};
// Light, so it reads on the dark panels; its own, apart from the green of a
// right answer.
constexpr Color kHoverFrameColor{0.85f, 0.93f, 1.0f, 1.0f};
constexpr float kHoverFrameWidth = 8.0f;
// Below the sounds folder, beside the experiences' own clips.
constexpr const char* kDownloadSuccessFile = "download/erfolg.wav";
constexpr const char* kDownloadErrorFile = "download/fehler.wav";

/// The download's sign of life and its ending sounds, each on a source of
/// its own so that a ping never cuts off the success or error clip.
void WireDownloadSounds(Engine& e, VideoDownloader& downloader, const SoundSource& sounds) {
    // A child of the downloader's object, so the sources belong to it and not to the content root.
    SceneObject& holder = e.CreateObject("DownloadKlaenge", &downloader.gameObject());
    downloader.feedbackAudioSource = e.CreateObject("DownloadRueckmeldung", &holder).AddComponent<AudioSource>();
    downloader.pingAudioSource = e.CreateObject("DownloadPing", &holder).AddComponent<AudioSource>();
    downloader.erfolgsClip = sounds(kDownloadSuccessFile);
    downloader.fehlerClip = sounds(kDownloadErrorFile);
}

}  // namespace

// `sounds` is called right here and must not be empty; AddBuildScenes fills in silence before it
// gets this far.
SceneBasics BuildSceneBasics(Engine& e, const SoundSource& sounds) {
    SceneObject& rigObject = e.CreateObject("KameraRig");
    auto& rig = rigObject.AddComponent<meta::CameraRig>();
    Transform& auge = rig.CreateAnchors();
    // The tag, the camera and the listener all go on the eye anchor, so sight and hearing share
    // one moving point.
    auge.gameObject().tag = "MainCamera";
    auge.gameObject().AddComponent<Camera>();
    auge.gameObject().AddComponent<AudioListener>();

    SceneObject& content = e.CreateObject("Inhalt");
    auto& recenterer = e.CreateObject("Recenterer").AddComponent<Recenterer>();
    // The Recenterer is given the content root and the rig as separate trees: what should turn
    // with a recentring belongs below the former.
    recenterer.globalParent = content.transform();
    recenterer.cameraRig = rig;

    auto& downloader = e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
    downloader.cameraRig = rig;
    WireDownloadSounds(e, downloader, sounds);

    // Every scene pauses while the headset is off and starts over after a while.
    e.CreateObject("MountHeadsetController").AddComponent<MountHeadsetController>();
    // On PICO headsets both hands reach the interaction framework through these.
    BuildPicoHands(e, auge.parent()->gameObject());
    // These are references and not copies, so the result is for use while the scene is being built
    // and must not outlive its objects.
    return {rig, content, recenterer, downloader};
}

// Adds a new source on each call, so call it once per player. The mode sends the sound to a
// source, and the 0 picks the track that plays there.
AudioSource& AddVideoAudioSource(VideoPlayer& player) {
    auto& quelle = player.gameObject().AddComponent<AudioSource>();
    player.audioOutputMode = VideoAudioOutputMode::AudioSource;
    player.SetTargetAudioSource(0, &quelle);
    return quelle;
}

// The size stays in canvas units and the scale turns it into metres: 24 units become 0.024 m. The
// position is outside that scale and is given in metres. The panel's Image sits on the returned
// object itself, where callers fetch it to change its colour or sprite.
SceneObject& WorldCanvas(Engine& e, const std::string& name, SceneObject& parent, Vec3 ort, Vec2 size) {
    SceneObject& object = e.CreateObject(name, &parent);
    auto& canvas = object.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    canvas.rectTransform().SetSizeDelta(size);
    object.transform().localPosition = ort;
    object.transform().localScale = Vec3{kCanvasScale, kCanvasScale, kCanvasScale};
    object.AddComponent<Image>().color = kReadablePanelColor;
    return object;
}

// The centre counts from the parent's centre: for an element nested in another one, that is the
// outer element and not the canvas. A centre of (0, -40) lies 40 mm below it.
SceneObject& UiElement(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect) {
    SceneObject& object = e.CreateObject(name, &parent);
    RectTransform& transform = RectTransform::Of(object);
    transform.SetSizeDelta(rect.size);
    transform.SetAnchoredPosition(rect.center);
    // The same centre as above, with z 0 to keep the element in its parent's plane.
    object.transform().localPosition = {rect.center.x, rect.center.y, 0.0f};
    return object;
}

Text& TextField(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect, const std::string& text,
                int schriftgroesse) {
    // UiElement has already set place and size; only the text's own properties are left.
    Text& feld = UiElement(e, name, parent, rect).AddComponent<Text>();
    feld.text = text;
    feld.font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
    feld.fontSize = schriftgroesse;
    feld.alignment = Text::TextAnchor::MiddleCenter;
    feld.color = Color::White();
    return feld;
}

SceneObject& HoverFrameFor(Engine& e, const std::string& name, SceneObject& parent, const UiRect& rect) {
    // Twice the width, because the frame shows on both sides: an element of 200 x 60 gets a frame
    // of 216 x 76 around the same centre.
    const Vec2 rand{2.0f * kHoverFrameWidth, 2.0f * kHoverFrameWidth};
    SceneObject& frame = UiElement(e, name, parent, {rect.center, rect.size + rand});
    // A filled area and not an outline. Only its 8 unit rim shows once the element covers the
    // middle, hence the order of creation.
    Image& bild = frame.AddComponent<Image>();
    bild.color = kHoverFrameColor;
    // It reaches beyond the element, and that rim must not catch hits.
    bild.raycastTarget = false;
    frame.SetActive(false);
    return frame;
}

void ShowHoverFrame(SceneObject& target, SceneObject& frame, xr::HoverTarget* xri, meta::RayInteractable* ray) {
    // Goes on the target and not on the frame, which starts out inactive. The two hit surfaces are
    // passed on as they are, null included, and each call adds another HoverFrame.
    auto& hover = target.AddComponent<HoverFrame>();
    hover.frame = frame;
    hover.xriTreffer = xri;
    hover.zielTreffer = ray;
}

Image& Ring(Engine& e, SceneObject& parent, const UiRect& rect) {
    Image& ring = UiElement(e, "Kreis", parent, rect).AddComponent<Image>();
    // The fill method and amount apply to a filled image: 0 draws nothing, 0.5 half the circle and
    // 1 the whole ring.
    ring.type = Image::Type::Filled;
    ring.fillMethod = Image::FillMethod::Radial360;
    ring.fillAmount = 0.0f;
    ring.color = kRingColor;
    // The fill sweeps over a ring, not over its square.
    ring.sprite = RingPicture();
    // The ring is drawn on a selectable element and must leave the hits to it.
    ring.raycastTarget = false;
    return ring;
}

}  // namespace obl::scenes
