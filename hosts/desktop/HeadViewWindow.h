#pragma once
// The preview window of `obl run --window`: the head view live, rendered on
// the renderer's own thread from a copy of the scene taken at the end of a
// frame, shown on the main thread whenever a newer picture is finished.
// Dragging the mouse turns the simulated head (a scenario still turns it
// while the mouse rests), the keys the engine knows go to its input, P
// pauses and resumes the engine's time, and closing the window or Escape
// ends the run. Over the picture: a cross at its centre, where the head
// points, and a line with the keys and the name of what the gaze ray
// hovers. Main thread only.

#include <memory>
#include <ostream>
#include <string>

#include "engine/Input.h"
#include "hosts/desktop/CommandLine.h"
#include "hosts/desktop/PreviewOverlay.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::view {
class LiveViewWorker;
}  // namespace obl::view

namespace obl::window {
class PreviewWindow;
}  // namespace obl::window

namespace obl::app {

class SimulatedHeadset;

class HeadViewWindow {
public:
    /// The window at the view size; nullptr, after saying why on `err`, when
    /// there is no display.
    static std::unique_ptr<HeadViewWindow> Open(const RunOptions& options, std::ostream& err);
    HeadViewWindow(std::unique_ptr<window::PreviewWindow> window, const RunOptions& options);
    ~HeadViewWindow();
    HeadViewWindow(const HeadViewWindow&) = delete;
    HeadViewWindow& operator=(const HeadViewWindow&) = delete;

    /// Before the head pose goes out to the scene: the mouse's turn and the
    /// keys. False once the window is to close.
    bool BeforeFrame(Engine& engine, SimulatedHeadset& headset);
    /// At the end of every frame: a copy for the renderer unless one still
    /// waits for it, and the newest finished picture into the window.
    void EndOfFrame(Engine& engine, const SimulatedHeadset& headset);

    /// How many pictures the window has shown.
    int shown() const;

    /// Degrees the head may look up or down from level.
    static constexpr float MaxPitch = 89.0f;
    /// Pauses and resumes the engine's time.
    static constexpr Key PauseKey = Key::P;

    /// Whether P has paused the engine's time.
    bool paused() const { return _paused; }
    /// The help line under the picture.
    std::string HelpLine(const SimulatedHeadset& headset) const;

private:
    void TogglePause(Engine& engine);

    std::unique_ptr<window::PreviewWindow> _window;
    view::HeadViewCapture _capture;
    std::unique_ptr<view::LiveViewWorker> _worker;
    view::RgbaImage _picture;
    PreviewOverlay _overlay;
    bool _paused = false;
    float _scaleBeforePause = 1.0f;
};

}  // namespace obl::app
