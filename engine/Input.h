#pragma once
// Keyboard input. The host (or a test) reports key changes between frames;
// components read per-frame states. Main thread only.

#include <array>
#include <cstdint>

namespace obl {

enum class Key : std::uint8_t {
    None,
    Space,
    Return,
    Escape,
    Tab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

class Input {
public:
    /// Host side: the key is now held (true) or released (false). Takes
    /// effect at the next frame's input phase.
    void SetKey(Key key, bool down);

    /// Held during this frame.
    bool GetKey(Key key) const { return _now[Index(key)]; }
    /// Went down since the previous frame. A key pressed and released
    /// between two frames went both down and up in the later one.
    bool GetKeyDown(Key key) const { return _down[Index(key)]; }
    /// Went up since the previous frame.
    bool GetKeyUp(Key key) const { return _up[Index(key)]; }

    /// Engine side: the frame's input phase.
    void BeginFrame();

private:
    static constexpr std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
    static constexpr std::size_t kCount = static_cast<std::size_t>(Key::Count);
    std::array<bool, kCount> _reported{};
    std::array<bool, kCount> _now{};
    std::array<bool, kCount> _wentDown{};
    std::array<bool, kCount> _wentUp{};
    std::array<bool, kCount> _down{};
    std::array<bool, kCount> _up{};
};

}  // namespace obl
