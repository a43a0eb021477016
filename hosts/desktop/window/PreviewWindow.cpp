/*
 * Opens an SDL window, copies RGBA pictures into it and turns SDL events into head turns and
 * engine keys. Open builds the object and runs Create, which acquires the video subsystem, window,
 * renderer and texture in that order and reports the first failure as text. After that, Show
 * uploads a picture into the one streaming texture and presents it, while Poll drains the event
 * queue and presents the same texture again when the window was uncovered or resized.
 */
#include "hosts/desktop/window/PreviewWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace obl::window {

namespace {

// Keys outside the letter, digit and function key runs that KeyOf handles by arithmetic. Both
// Enter keys give Key::Return.
constexpr std::pair<SDL_Keycode, Key> kNamedKeys[] = {
    {SDLK_SPACE, Key::Space},         {SDLK_RETURN, Key::Return}, {SDLK_KP_ENTER, Key::Return}, {SDLK_TAB, Key::Tab},
    {SDLK_BACKSPACE, Key::Backspace}, {SDLK_UP, Key::Up},         {SDLK_DOWN, Key::Down},       {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},         {SDLK_ESCAPE, Key::Escape},
};

// The drivers to try. Without a display SDL would fall back to drawing into
// memory, and the user would wait for a window that never shows; a driver
// named in SDL_VIDEODRIVER is taken as it is.
const char* DisplayDriver() {
    // An empty variable counts as unset, here and for the two display variables below.
    if (const char* named = std::getenv("SDL_VIDEODRIVER"); named && *named) {
        return named;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // Wayland comes first when both displays are announced, with X11 as the fallback in SDL's
    // list.
    if (wayland && *wayland) {
        return "wayland,x11";
    }
    if (x11 && *x11) {
        return "x11";
    }
    // Create turns this into an error before SDL is initialised.
    return nullptr;
}

// Relies on the engine's Key values following each other without gaps, in SDL's order: SDLK_c is 2
// past SDLK_a, so it becomes the value 2 past Key::A.
Key Offset(Key first, int steps) { return static_cast<Key>(static_cast<int>(first) + steps); }

}  // namespace

Key PreviewWindow::KeyOf(int code) {
    if (code >= SDLK_a && code <= SDLK_z) {
        return Offset(Key::A, code - SDLK_a);
    }
    if (code >= SDLK_0 && code <= SDLK_9) {
        return Offset(Key::Alpha0, code - SDLK_0);
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return Offset(Key::F1, code - SDLK_F1);
    }
    for (const auto& [sdl, key] : kNamedKeys) {
        if (sdl == code) {
            return key;
        }
    }
    return Key::None;
}

PreviewWindow::VideoSubsystem::~VideoSubsystem() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL also frees what SDL keeps beyond its subsystems
    // (its D-Bus connection among them); sound output may still use it.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
    }
}

void PreviewWindow::Destroy::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
void PreviewWindow::Destroy::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void PreviewWindow::Destroy::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

// Sizes below 1 become 1, which also keeps the division from hitting zero. With 90 degrees across
// 1280 × 720, a pixel is 90 / 1280, about 0.07 degrees, and the same factor serves both axes.
PreviewWindow::PreviewWindow(Token, int width, int height, float fieldOfView)
    : _width(std::max(1, width))
    , _height(std::max(1, height))
    , _degreesPerPixel(fieldOfView / static_cast<float>(std::max(_width, _height))) {}

// Members go in reverse order of declaration: texture, renderer, window, then the video subsystem.
// The texture must go before its renderer, since destroying a renderer frees its textures too.
PreviewWindow::~PreviewWindow() = default;

PreviewWindow::Opened PreviewWindow::Open(const std::string& title, int width, int height, float fieldOfView) {
    auto window = std::make_unique<PreviewWindow>(Token{}, width, height, fieldOfView);
    // When Create fails halfway, returning drops the object, and its members release whatever had
    // been acquired by then.
    std::string error = window->Create(title);
    if (!error.empty()) {
        return {nullptr, std::move(error)};
    }
    return {std::move(window), {}};
}

std::string PreviewWindow::Create(const std::string& title) {
    // Ctrl-C stays with the app's own stop signal; a preview is no reason to
    // keep the screen saver away.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture is drawn in memory anyway; copying it to the window needs
    // no graphics driver (SDL_RENDER_DRIVER in the environment still wins).
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (const char* driver = DisplayDriver()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    } else {
        return "no display for the preview window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("no display for the preview window: ") + SDL_GetError();
    }
    // Made only once the initialisation has succeeded, so that each SDL_QuitSubSystem matches a
    // successful SDL_InitSubSystem.
    _video = std::make_unique<VideoSubsystem>();
    _window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, _width, _height,
                                   SDL_WINDOW_SHOWN));
    if (!_window) {
        return std::string("the preview window does not open: ") + SDL_GetError();
    }
    // No vertical sync: presenting must not hold the frame loop to the screen's rate.
    _renderer.reset(SDL_CreateRenderer(_window.get(), -1, 0));
    if (!_renderer) {
        return std::string("the preview window cannot draw: ") + SDL_GetError();
    }
    // Making the texture now lets a failure surface in Open, and pictures of the window's size
    // need no new one later.
    if (!Resize(_width, _height)) {
        return std::string("the preview window cannot draw: ") + SDL_GetError();
    }
    // Black until the first Show, rather than undefined content.
    SDL_SetRenderDrawColor(_renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(_renderer.get());
    SDL_RenderPresent(_renderer.get());
    return {};
}

PreviewWindow::Events PreviewWindow::Poll() {
    Events events;
    SDL_Event e;
    const Uint32 id = SDL_GetWindowID(_window.get());
    bool exposed = false;
    // Empties the whole queue, so several mouse movements add up to one turn per poll.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                events.closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) {
                    break;
                }
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    events.closeRequested = true;
                }
                exposed = exposed || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id && (e.motion.state & SDL_BUTTON_LMASK) != 0) {
                    // At 0.07 degrees per pixel, a drag of 100 pixels to the right gives a yaw of
                    // -7. SDL's y grows downwards, so a downward drag gives a positive pitch.
                    events.yawDegrees -= static_cast<float>(e.motion.xrel) * _degreesPerPixel;
                    events.pitchDegrees += static_cast<float>(e.motion.yrel) * _degreesPerPixel;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat is dropped: the caller gets changes, not a stream of presses for a
                // held key.
                if (e.key.repeat != 0) {
                    break;
                }
                const Key key = KeyOf(e.key.keysym.sym);
                // Escape only closes, on its press; neither its press nor its release reaches the
                // key list.
                if (key == Key::Escape && e.type == SDL_KEYDOWN) {
                    events.closeRequested = true;
                } else if (key != Key::None && key != Key::Escape) {
                    events.keys.emplace_back(key, e.type == SDL_KEYDOWN);
                }
                break;
            }
            default:
                break;
        }
    }
    // Once after the loop, however many such events came in. Before the first Show the texture
    // holds no picture to repeat.
    if (exposed && _shown > 0) {
        Present();
    }
    return events;
}

void PreviewWindow::Show(const view::RgbaImage& picture) {
    // SDL reads width × 4 bytes for each row, so a shorter buffer would be read past its end. The
    // cast makes the product a std::size_t, beyond int's range. A rejected picture leaves the last
    // one standing and isn't counted.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return;
    }
    if ((picture.width != _textureWidth || picture.height != _textureHeight) &&
        !Resize(picture.width, picture.height)) {
        return;
    }
    SDL_UpdateTexture(_texture.get(), nullptr, picture.rgba.data(), picture.width * 4);
    Present();
    ++_shown;
}

bool PreviewWindow::Resize(int width, int height) {
    _texture.reset(
        SDL_CreateTexture(_renderer.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height));
    // Zero after a failure matches no picture that Show accepts, so the next Show tries again to
    // make a texture.
    _textureWidth = _texture ? width : 0;
    _textureHeight = _texture ? height : 0;
    return _texture != nullptr;
}

void PreviewWindow::Present() {
    // Without rectangles the whole texture is stretched over the whole window, which is how
    // pictures of another size get scaled.
    SDL_RenderCopy(_renderer.get(), _texture.get(), nullptr, nullptr);
    SDL_RenderPresent(_renderer.get());
}

}  // namespace obl::window
