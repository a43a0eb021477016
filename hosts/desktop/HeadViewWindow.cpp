#include "hosts/desktop/HeadViewWindow.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/desktop/window/PreviewWindow.h"
#include "platform/meta/RayInteractable.h"
#include "scenes/ExperienceSurface.h"
#include "view/LiveViewWorker.h"

namespace obl::app {

namespace {

constexpr float kFieldOfView = SimulatedHeadset::FieldOfView;
// The live picture shares the machine with the app itself.
constexpr int kRenderThreads = 2;

// The head's yaw and pitch in degrees, as SimulatedHeadset::Look takes them.
std::pair<float, float> YawPitch(Quat rotation) {
    const Vec3 f = rotation * Vec3::Forward();
    return {std::atan2(f.x, f.z) * kRad2Deg, std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kRad2Deg};
}

}  // namespace

std::unique_ptr<HeadViewWindow> HeadViewWindow::Open(const RunOptions& options, std::ostream& err) {
    window::PreviewWindow::Opened opened =
        window::PreviewWindow::Open("obl – head view", options.viewWidth, options.viewHeight, kFieldOfView);
    if (!opened.window) {
        err << "obl run: --window: " << opened.error << '\n';
        return nullptr;
    }
    return std::make_unique<HeadViewWindow>(std::move(opened.window), options);
}

HeadViewWindow::HeadViewWindow(std::unique_ptr<window::PreviewWindow> window, const RunOptions& options)
    : _window(std::move(window))
    , _worker(std::make_unique<view::LiveViewWorker>(view::PictureRendererChoice{
          options.vulkanPictures ? view::RendererKind::kVulkan : view::RendererKind::kSoftware,
          {options.viewWidth, options.viewHeight, kFieldOfView, kRenderThreads}})) {
    _capture.surfaceMaterial = &scenes::ExperienceSurface;
}

HeadViewWindow::~HeadViewWindow() = default;

int HeadViewWindow::shown() const { return _window->shown(); }

bool HeadViewWindow::BeforeFrame(Engine& engine, SimulatedHeadset& headset) {
    const window::PreviewWindow::Events events = _window->Poll();
    for (const auto& [key, down] : events.keys) {
        // The window's own key: it never reaches the app.
        if (key == PauseKey) {
            if (down) {
                TogglePause(engine);
            }
            continue;
        }
        engine.input().SetKey(key, down);
    }
    // A scale the app sets while paused (the headset taken off) is the one
    // that comes back on resuming.
    if (_paused && engine.timeScale() != 0.0f) {
        _scaleBeforePause = engine.timeScale();
        engine.SetTimeScale(0.0f);
    }
    if (events.yawDegrees != 0.0f || events.pitchDegrees != 0.0f) {
        const auto [yaw, pitch] = YawPitch(headset.rotation());
        headset.Look(yaw + events.yawDegrees, std::clamp(pitch + events.pitchDegrees, -MaxPitch, MaxPitch));
    }
    return !events.closeRequested;
}

void HeadViewWindow::EndOfFrame(Engine& engine, const SimulatedHeadset& headset) {
    // While a copy still waits for the renderer, a newer one would only replace it.
    if (!_worker->Waiting()) {
        _worker->Submit(_capture.Capture(engine, headset.position(), headset.rotation()));
    }
    if (_worker->TakeFinished(_picture)) {
        _overlay.Draw(_picture, HelpLine(headset));
        _window->Show(_picture);
    }
}

void HeadViewWindow::TogglePause(Engine& engine) {
    _paused = !_paused;
    if (_paused) {
        _scaleBeforePause = engine.timeScale();
        engine.SetTimeScale(0.0f);
    } else {
        engine.SetTimeScale(_scaleBeforePause);
    }
}

std::string HeadViewWindow::HelpLine(const SimulatedHeadset& headset) const {
    std::string line = "drag: turn the head · P: ";
    line += _paused ? "resume (paused)" : "pause";
    line += " · Esc: quit · gaze: ";
    const meta::RayInteractable* gazed = headset.Gazed();
    if (!gazed) {
        return line + "nothing";
    }
    // A hit surface of its own is named after what it belongs to.
    const SceneObject& object = gazed->gameObject();
    const SceneObject* parent = object.Parent();
    return line + (parent ? parent->Name() + "/" : std::string()) + object.Name();
}

}  // namespace obl::app
