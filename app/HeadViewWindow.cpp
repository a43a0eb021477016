/*
 * Shows the simulated headset's view in a desktop window and feeds the window's input back.
 * BeforeFrame passes the window's events to the engine and the headset; EndOfFrame hands a copy of
 * the scene to a worker and shows a picture once the worker has finished one. Submitting and
 * taking are separate steps, so a shown picture may stem from an earlier frame.
 */
#include "app/HeadViewWindow.h"

#include <algorithm>
#include <cmath>

#include "app/SimulatedHeadset.h"
#include "app/window/PreviewWindow.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "scenes/ExperienceSurface.h"
#include "view/LiveViewWorker.h"

namespace obl::app {

namespace {

constexpr float kFieldOfView = 100.0f;
// The live picture shares the machine with the app itself.
constexpr int kRenderThreads = 2;

// The head's yaw and pitch in degrees, as SimulatedHeadset::Look takes them.
std::pair<float, float> YawPitch(Quat rotation) {
    const Vec3 f = rotation * Vec3::Forward();
    // Rounding can push f.y slightly past 1, where asin gives NaN, hence the clamp. A direction
    // along +z is yaw 0; f = (1, 0, 0) gives atan2(1, 0), a yaw of 90.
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
    , _worker(std::make_unique<view::LiveViewWorker>(view::PictureRendererSpec{
          options.vulkanPictures ? view::RendererKind::kVulkan : view::RendererKind::kSoftware,
          {options.viewWidth, options.viewHeight, kFieldOfView, kRenderThreads}})) {
    _capture.surfaceMaterial = &scenes::ExperienceSurface;
}

HeadViewWindow::~HeadViewWindow() = default;

int HeadViewWindow::shown() const { return _window->shown(); }

bool HeadViewWindow::BeforeFrame(Engine& engine, SimulatedHeadset& headset) {
    const window::PreviewWindow::Events events = _window->Poll();
    for (const auto& [key, down] : events.keys) {
        engine.input().SetKey(key, down);
    }
    if (events.yawDegrees != 0.0f || events.pitchDegrees != 0.0f) {
        const auto [yaw, pitch] = YawPitch(headset.rotation());
        // Look takes absolute angles, so the window's turn is added to the present pose. Only the
        // pitch is clamped; the yaw may pass 180, as 170 + 20 = 190 does.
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
        _window->Show(_picture);
    }
}

}  // namespace obl::app
