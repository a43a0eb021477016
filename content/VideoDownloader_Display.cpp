// VideoDownloader: the download panel in front of the user, its texts and
// bar, and the sounds of a sync run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/MathConstants.h"
#include "content/VideoDownloader.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Culture.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Format.h"
#include "engine/GraphicRaycaster.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/ThreadCheck.h"
#include "interaction/HeadAnchor.h"
#include "platform/meta/CameraRig.h"

namespace obl {

namespace {

constexpr Vec2 kCanvasSize{800.0f, 200.0f};
constexpr float kCanvasScale = 0.001f;  // one canvas unit is 1 mm
constexpr Vec3 kPlaceWithoutHead{0.0f, 1.2f, 2.0f};
constexpr float kDistanceAheadOfHead = 2.0f;
constexpr float kBelowEyeLevel = 0.3f;
constexpr const char* kNoFont = "keine eingebaute Schrift verfügbar";

constexpr int kPingRate = 44100;
constexpr double kPingIntervalSeconds = 10.0;

constexpr const char* kPingName = "DownloadPing";
constexpr float kPingFrequency = 880.0f;
constexpr float kPingDuration = 0.08f;

SceneObject& Stretched(Engine& e, const char* name, SceneObject& parent) {
    SceneObject& obj = e.CreateObject(name, &parent);
    RectTransform::Of(obj).Stretch();
    return obj;
}

constexpr std::string_view kGbFormat = "{0:F2}";

float InGb(std::int64_t bytes) { return static_cast<float>(bytes) / 1024.0f / 1024.0f / 1024.0f; }

}  // namespace

const Culture& VideoDownloader::De() { return Culture::German(); }

Canvas* VideoDownloader::DownloadCanvas() const { return _canvas.Get(); }
Text* VideoDownloader::StatusText() const { return _statusText.Get(); }
Text* VideoDownloader::OverallText() const { return _overallText.Get(); }
Slider* VideoDownloader::ProgressBar() const { return _progressBar.Get(); }

void VideoDownloader::LateUpdate() {
    if (_isDownloading && _canvas) {
        PositionUIInFrontOfUser();
    }
}

// --- building and removing the panel ---------------------------------------------------

void VideoDownloader::CreateDownloadUI() {
    std::optional<std::string> fehler;
    try {
        fehler = CreateDownloadUIInternal();
    } catch (...) {
        // The engine failing to make an object is not foreseen; the run must
        // go on without a panel all the same.
        fehler = Describe(std::current_exception());
    }
    if (!fehler) {
        return;
    }
    Log::Error(Format("Download-Oberfläche konnte nicht erstellt werden: {0}", *fehler), this);
    if (Canvas* canvas = _canvas.Get()) {
        engine().Destroy(canvas->gameObject());
    }
    // The half-built elements die with the canvas at the end of the frame;
    // until then they must already count as missing.
    _canvas.Reset();
    _progressBar.Reset();
    _statusText.Reset();
    _overallText.Reset();
}

std::optional<std::string> VideoDownloader::CreateDownloadUIInternal() {
    Engine& e = engine();
    SceneObject& canvasObj = e.CreateObject("DownloadUI_Canvas");
    Canvas& canvas = canvasObj.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    _canvas = canvas;
    canvasObj.AddComponent<CanvasScaler>();
    canvasObj.AddComponent<GraphicRaycaster>();
    canvas.rectTransform().SetSizeDelta(kCanvasSize);
    canvasObj.transform().localScale = Vec3{kCanvasScale, kCanvasScale, kCanvasScale};

    SceneObject& panel = Stretched(e, "Panel", canvasObj);
    panel.AddComponent<Image>().color = Color{0.0f, 0.0f, 0.0f, 0.85f};

    // A text without a font draws nothing: a panel of blank lines would tell
    // the user less than no panel, so the build fails instead.
    Text* overall =
        CreateText(panel.transform(), "OverallText", "Videos werden geladen...", {0.0f, 0.55f}, {1.0f, 0.95f}, 28);
    if (!overall) {
        return kNoFont;
    }
    _overallText = *overall;
    _progressBar = CreateSlider(panel.transform());
    Text* status = CreateText(panel.transform(), "StatusText", "0%", {0.0f, 0.05f}, {1.0f, 0.35f}, 22);
    if (!status) {
        return kNoFont;
    }
    _statusText = *status;

    PositionUIInFrontOfUser();
    ProtokolliereBildgueteWerte();
    return std::nullopt;
}

Text* VideoDownloader::CreateText(Transform& parent, const std::string& name, const std::string& content,
                                  Vec2 anchorMin, Vec2 anchorMax, int fontSize) {
    auto font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
    if (!font) {
        return nullptr;
    }

    SceneObject& obj = engine().CreateObject(name, &parent.gameObject());
    Text& text = obj.AddComponent<Text>();
    text.text = content;
    text.color = Color::White();
    text.alignment = Text::TextAnchor::MiddleCenter;
    text.fontSize = fontSize;
    text.font = std::move(font);

    RectTransform& rt = text.rectTransform();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.offsetMin = {20.0f, 0.0f};
    rt.offsetMax = {-20.0f, 0.0f};
    return &text;
}

Slider& VideoDownloader::CreateSlider(Transform& parent) {
    Engine& e = engine();
    SceneObject& barObj = e.CreateObject("ProgressBar", &parent.gameObject());
    Slider& slider = barObj.AddComponent<Slider>();
    slider.interactable = false;
    slider.transition = Slider::Transition::None;
    slider.rectTransform().Stretch({0.05f, 0.35f}, {0.95f, 0.55f});

    Stretched(e, "Background", barObj).AddComponent<Image>().color = Color{0.2f, 0.2f, 0.2f, 1.0f};
    SceneObject& fillArea = Stretched(e, "Fill Area", barObj);
    SceneObject& fill = Stretched(e, "Fill", fillArea);
    fill.AddComponent<Image>().color = Color{0.2f, 0.6f, 1.0f, 1.0f};

    slider.SetFillRect(RectTransform::Of(fill));
    slider.SetValue(0.0f);
    return slider;
}

void VideoDownloader::PositionUIInFrontOfUser() {
    Canvas* canvas = _canvas.Get();
    if (!canvas) {
        return;
    }
    Transform& target = canvas->gameObject().transform();

    const Transform* head = HeadAnchor::Resolve(cameraRig.Get());
    if (!head) {
        target.SetPositionAndRotation(kPlaceWithoutHead, Quat::Identity());
        return;
    }
    const Vec3 f = HeadAnchor::Blickrichtung(*head);
    target.SetPositionAndRotation(head->position() + kDistanceAheadOfHead * f + Vec3{0.0f, -kBelowEyeLevel, 0.0f},
                                  Quat::LookRotation(f, Vec3::Up()));
}

void VideoDownloader::DestroyDownloadUI() {
    Canvas* canvas = _canvas.Get();
    if (!canvas) {
        return;
    }
    engine().Destroy(canvas->gameObject());
    // Destruction is deferred to the end of the frame; updates later in this
    // frame must already find the elements missing.
    _canvas.Reset();
    _progressBar.Reset();
    _statusText.Reset();
    _overallText.Reset();
}

void VideoDownloader::VerbergeAnzeige() {
    OBL_ASSERT_MAIN_THREAD();
    DestroyDownloadUI();
}

// --- updates -------------------------------------------------------------------------

void VideoDownloader::UpdateProgressBar(float progress) {
    if (Slider* bar = _progressBar.Get()) {
        bar->SetValue(progress);
    }
}

void VideoDownloader::UpdateStatusText(const std::string& text) {
    if (Text* t = _statusText.Get()) {
        t->text = text;
    }
}

void VideoDownloader::UpdateOverallText(int ladeIndex, int ladeGesamt, const std::optional<std::string>& label) {
    Text* t = _overallText.Get();
    if (!t) {
        return;
    }
    if (ladeGesamt <= 0) {
        t->text = "Videos werden geprüft...";
        return;
    }
    const std::string zusatz = (label && !label->empty()) ? ": " + *label : std::string();
    t->text = Format(De(), "Video {0} von {1}{2}", ladeIndex, ladeGesamt, zusatz);
}

void VideoDownloader::UpdateGesamtFortschritt(std::int64_t geladenBytes, std::int64_t gesamtBytes) {
    // Sizes are the server's numbers: whatever arrives, the panel never
    // claims more than the whole.
    if (gesamtBytes > 0) {
        geladenBytes = std::clamp<std::int64_t>(geladenBytes, 0, gesamtBytes);
    }
    const float p = gesamtBytes <= 0 ? 0.0f : static_cast<float>(geladenBytes) / static_cast<float>(gesamtBytes);
    UpdateProgressBar(p);
    UpdateStatusText(Format(De(), "{0:F0}", p * 100.0f) + " %  ·  " + Format(De(), kGbFormat, InGb(geladenBytes)) +
                     " / " + Format(De(), kGbFormat, InGb(gesamtBytes)) + " GB");
}

// --- sounds --------------------------------------------------------------------------

void VideoDownloader::PlaySuccessSound() {
    if (AudioSource* source = feedbackAudioSource.Get(); source && erfolgsClip) {
        source->PlayOneShot(erfolgsClip);
    }
}

void VideoDownloader::PlayErrorSound() {
    if (AudioSource* source = feedbackAudioSource.Get(); source && fehlerClip) {
        source->PlayOneShot(fehlerClip);
    }
}

Routine VideoDownloader::PingLoop() {
    // Each wait starts where the last one ended, so a silent (suspended)
    // interval keeps the rhythm instead of restarting it.
    while (_isDownloading) {
        co_await RealSeconds{kPingIntervalSeconds};
        if (_isDownloading && !_pingSuspended) {
            PlayPing();
        }
    }
}

void VideoDownloader::StopPing() { StopRoutine(_pingRoutine); }

void VideoDownloader::PlayPing() {
    AudioSource* source = pingAudioSource.Get();
    if (!source) {
        return;
    }
    if (!_pingClip) {
        _pingClip = ErzeugePing(kPingFrequency, kPingDuration);
    }
    source->PlayOneShot(_pingClip);
}

std::shared_ptr<AudioClip> VideoDownloader::ErzeugePing(float frequenz, float dauer) {
    // Ties go to the even neighbour (the default rounding mode).
    const int n = static_cast<int>(std::nearbyint(dauer * static_cast<float>(kPingRate)));
    auto clip = AudioClip::Create(kPingName, n, 1, kPingRate, false);
    if (!clip) {
        return nullptr;
    }

    // The float sine of the C library may miss the nearest float by one
    // step; the double sine rounded once does not, so every device makes the
    // same samples.
    const auto sinus = [](float x) { return static_cast<float>(std::sin(static_cast<double>(x))); };
    std::vector<float> s(static_cast<std::size_t>(n));
    const float nf = static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        const float ton = sinus(frequenz * (2.0f * kPi) * fi / 44100.0f);
        const float huelle = sinus(fi * kPi / nf);
        s[static_cast<std::size_t>(i)] = ton * huelle * 0.25f;
    }
    clip->SetData(s, 0);
    return clip;
}

}  // namespace obl
