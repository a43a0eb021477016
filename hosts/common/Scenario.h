#pragma once
// A scripted user for `obl run --scenario FILE`: one step per line, blank
// lines and "#" comments skipped, texts in double quotes, timeouts in
// seconds of real time (default 10). Parsing never throws; a line it cannot
// read comes back as "scenario:LINE: why".
//
//   wait SECONDS                      wait-for-log "TEXT" [TIMEOUT]
//   wait-for-new-log "TEXT" [TIMEOUT] wait-for-text "TEXT" [TIMEOUT]
//   wait-for-scene NAME [TIMEOUT]     wait-for-active OBJECT [TIMEOUT]
//   expect-log "TEXT"     expect-no-log "TEXT"
//   expect-text "TEXT"    expect-no-text "TEXT"
//   expect-scene NAME     expect-active OBJECT    expect-inactive OBJECT
//   look YAW PITCH        move X Y Z              look-at OBJECT
//   aim OBJECT|none       xr-aim OBJECT|none
//   headset off|on        focus lost|gained       key down|up KEY
//   snapshot FILE.png (a picture of the head view; relative to --snapshots DIR)
//   grab STICK to OBJECT    throw STICK X Y Z    press BUTTON
//   quit
//
// The PICO headset's input (until the first input step there is no PICO):
//   input hands|controllers           device pico4|neo3
//   hand SIDE open                    hand SIDE fist|pinch [STRENGTH]
//   hand SIDE at X Y Z                hand-joints SIDE COUNT
//   controller SIDE at X Y Z          controller SIDE grip|trigger down|up
//   controller SIDE aim X Y Z (turns it to point at that place)
// SIDE is left or right; STRENGTH 0 … 1 (default 1: a full fist, thumb and
// index touching); COUNT the joints the hand tracking hands out, 0 … 26;
// X Y Z metres in the tracking space.
//
// An OBJECT is a scene object's name, in double quotes when it holds
// spaces; a quoted "none" names an object called none.
//
// The hand: grab takes STICK (an object with a Rigidbody) and carries it
// over a few frames into OBJECT's collider volume, through the physics
// step, so the triggers on the way see it come and go; it ends with the
// stick let go at rest inside, or taken on the way by what it was carried
// into. throw lets STICK go with that velocity (m/s, y up) and gravity on.
// press selects BUTTON's SimpleInteractable, as a pointer pressing on it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "engine/Input.h"
#include "hosts/common/PicoInput.h"

namespace obl::app {

struct ScenarioStep {
    enum class Kind {
        Wait,
        WaitForLog,
        WaitForNewLog,
        WaitForText,
        WaitForScene,
        WaitForActive,
        ExpectLog,
        ExpectNoLog,
        ExpectText,
        ExpectNoText,
        ExpectScene,
        ExpectActive,
        ExpectInactive,
        Look,
        Move,
        LookAt,
        Aim,
        XrAim,
        Headset,
        Focus,
        Key,
        Snapshot,
        Grab,
        Throw,
        Press,
        Quit,
        Input,
        Device,
        HandGesture,
        HandAt,
        HandJoints,
        ControllerAt,
        ControllerAim,
        ControllerButton,
    };
    static constexpr double DefaultTimeout = 10.0;

    int line = 0;
    /// The step's word as written ("wait-for-log").
    std::string_view name;
    Kind kind = Kind::Quit;
    /// The TEXT, NAME or OBJECT; empty for aim none / xr-aim none. grab,
    /// throw: the STICK; press: the BUTTON.
    std::string text;
    /// grab: the OBJECT the stick is carried into.
    std::string target;
    /// wait: its seconds; wait-for-*: the timeout.
    double seconds = DefaultTimeout;
    /// look: yaw, pitch; move: x, y, z; throw: the velocity.
    float values[3] = {0.0f, 0.0f, 0.0f};
    /// headset on, focus gained, key down.
    bool on = false;
    Key key = Key::None;
    /// The PICO steps' words (controller down is `on`; STRENGTH is values[0],
    /// X Y Z the values).
    struct Pico {
        InputMode mode = InputMode::Controllers;
        HeadsetModel model = HeadsetModel::Pico4;
        HandSide side = HandSide::Left;
        app::HandGesture gesture = app::HandGesture::Open;
        app::ControllerButton button = app::ControllerButton::Grip;
        int jointCount = 0;
    } pico;
};

struct Scenario {
    std::vector<ScenarioStep> steps;

    /// The steps, or "scenario:LINE: why" for the first line that is none.
    [[nodiscard]] static Result<Scenario> Parse(std::string_view text);
    /// Hundreds of times what a scripted user needs; a file beyond it is refused.
    static constexpr std::size_t MaxFileBytes = 1024 * 1024;
    /// Reads and parses a file; a file that cannot be read (a folder, one
    /// past MaxFileBytes) is an error too.
    [[nodiscard]] static Result<Scenario> Load(const std::string& path);
};

/// The key of that name ("Space", "Return", "A", "7", "F1" …), case ignored.
std::optional<Key> KeyNamed(std::string_view name);

}  // namespace obl::app
