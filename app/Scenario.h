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
//   quit
//
// An OBJECT is a scene object's name, in double quotes when it holds
// spaces; a quoted "none" names an object called none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"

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
        Quit,
    };
    static constexpr double DefaultTimeout = 10.0;

    int line = 0;
    Kind kind = Kind::Quit;
    /// The TEXT, NAME or OBJECT; empty for aim none / xr-aim none.
    std::string text;
    /// wait: its seconds; wait-for-*: the timeout.
    double seconds = DefaultTimeout;
    /// look: yaw, pitch; move: x, y, z.
    float values[3] = {0.0f, 0.0f, 0.0f};
    /// headset on, focus gained, key down.
    bool on = false;
    Key key = Key::None;
};

struct Scenario {
    std::vector<ScenarioStep> steps;

    struct Parsed;
    static Parsed Parse(std::string_view text);
    /// Reads and parses a file; a file that cannot be read is an error too.
    static Parsed Load(const std::string& path);
};

struct Scenario::Parsed {
    std::optional<Scenario> scenario;
    std::optional<std::string> error;
};

/// The key of that name ("Space", "Return", "A", "7", "F1" …), case ignored.
std::optional<Key> KeyNamed(std::string_view name);

}  // namespace obl::app
