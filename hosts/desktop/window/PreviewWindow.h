#pragma once
// A desktop window that shows pictures of the head view and reports what
// the user does in it: mouse drags (in degrees of the view), the keys the
// engine knows, and the wish to close it (the window's close button or
// Escape). Uses only SDL's video subsystem, so sound output through SDL's
// audio subsystem is not disturbed by opening or closing it. Main thread
// only; showing a picture never waits for anything but the upload.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Input.h"
#include "view/HeadViewRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace obl::window {

class PreviewWindow {
public:
    struct Opened;

    /// What happened in the window since the last poll.
    struct Events {
        /// The head turns this much: a drag to the right turns it left, as
        /// though the picture were held and moved (positive yaw turns right).
        float yawDegrees = 0.0f;
        /// A drag upwards turns the head down (positive pitch looks up).
        float pitchDegrees = 0.0f;
        /// Key changes in their order: held (true) or released (false).
        std::vector<std::pair<Key, bool>> keys;
        bool closeRequested = false;
    };

    /// A window of `width` × `height` pixels whose `fieldOfView` (degrees,
    /// across its wider side) decides how far a drag turns the head.
    static Opened Open(const std::string& title, int width, int height, float fieldOfView);
    /// Only Open makes one.
    class Token {
        friend class PreviewWindow;
        Token() = default;
    };
    PreviewWindow(Token, int width, int height, float fieldOfView);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    Events Poll();
    /// Shows the picture (of the window's size; another size is scaled).
    void Show(const view::RgbaImage& picture);
    /// How many pictures have been shown.
    int shown() const { return _shown; }

    /// SDL's key to the engine's, Key::None for those the engine does not know.
    static Key KeyOf(int sdlKeycode);

private:
    // SDL's video subsystem while it lives (counted by SDL: others may use it too).
    struct VideoSubsystem {
        VideoSubsystem() = default;
        ~VideoSubsystem();
        VideoSubsystem(const VideoSubsystem&) = delete;
        VideoSubsystem& operator=(const VideoSubsystem&) = delete;
    };
    struct Destroy {
        void operator()(SDL_Window* window) const;
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Texture* texture) const;
    };

    std::string Create(const std::string& title);
    /// The texture pictures go into, of their size.
    bool Resize(int width, int height);
    void Present();

    int _width;
    int _height;
    float _degreesPerPixel;
    int _textureWidth = 0;
    int _textureHeight = 0;
    // Declared first: it ends after the window's resources.
    std::unique_ptr<VideoSubsystem> _video;
    std::unique_ptr<SDL_Window, Destroy> _window;
    std::unique_ptr<SDL_Renderer, Destroy> _renderer;
    std::unique_ptr<SDL_Texture, Destroy> _texture;
    int _shown = 0;
};

struct PreviewWindow::Opened {
    std::unique_ptr<PreviewWindow> window;
    /// Why there is no window (no display, most often).
    std::string error;
};

}  // namespace obl::window
