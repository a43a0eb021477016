#pragma once
// The `obl` command line: which subcommand runs and with which options.
// Parsing never throws and never exits; a usage error comes back as a
// one-line message for the caller to print (exit code 2).
//
//   obl [demo]                     run the engine for a few hundred frames
//   obl sync --experience ID --base-url URL [--data-dir DIR]
//            [--max-retries N] [--idle-timeout S] [--ca-file FILE]
//            [--token-file FILE] [--frame-stats]
//   obl run --base-url URL [--data-dir DIR] [--ca-file FILE] [--token-file FILE]
//           [--set Class.field=VALUE]... [--scenario FILE] [--print-scene]
//           [--sounds DIR] [--audio-out FILE.wav | --audio-device [NAME]]
//           [--snapshots DIR [--snapshot-every S]] [--view-size WxH] [--window]
//           [--renderer vulkan|software]
//           [--xr [--xr-scale F] [--xr-video-layer on|off] [--xr-remote-port PORT] [--frame-stats]]
//   obl --help | obl sync --help | obl run --help
//
// Options take their value as the next argument or after "=". The API token
// is never an argument: it comes from OBL_API_TOKEN or --token-file, so it
// does not show in the process list or the shell history.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace obl::app {

struct SyncOptions {
    std::string experience;
    std::string baseUrl;
    /// Absent: the user's XDG data folder.
    std::optional<std::string> dataDir;
    std::optional<int> maxRetries;
    std::optional<float> idleTimeoutSeconds;
    std::optional<std::string> caFile;
    std::optional<std::string> tokenFile;
    /// --device-id, else OBL_DEVICE_ID (Obl fills it in); absent: derived
    /// from the machine.
    std::optional<std::string> deviceId;
    /// Print how long the main thread's frames took while loading.
    bool frameStats = false;
};

struct RunOptions {
    std::string baseUrl;
    /// Absent: the user's XDG data folder.
    std::optional<std::string> dataDir;
    std::optional<std::string> caFile;
    std::optional<std::string> tokenFile;
    /// --device-id, else OBL_DEVICE_ID (Obl fills it in); absent: derived
    /// from the machine.
    std::optional<std::string> deviceId;
    /// The --set overrides as given ("Class.field=VALUE"), in order; checked
    /// against the settings registry by the run itself.
    std::vector<std::string> settings;
    std::optional<std::string> scenario;
    bool printScene = false;
    /// Where snapshots of the head view go (`snapshot` steps with a relative
    /// name, and the periodic ones).
    std::optional<std::string> snapshotDir;
    /// With snapshotDir: a picture every so many seconds.
    std::optional<double> snapshotEverySeconds;
    int viewWidth = 1280;
    int viewHeight = 720;
    /// The folder of the scenes' sound clips ("oefen/lob.wav" below it).
    std::optional<std::string> soundsDir;
    /// The sound as a 32-bit float WAV file.
    std::optional<std::string> audioOut;
    /// The sound to the system's output device, `audioDeviceName` or the default.
    bool audioDevice = false;
    std::optional<std::string> audioDeviceName;
    /// Show the head view live in a window.
    bool window = false;
    /// What draws the pictures: "auto" (Vulkan when a device is there), "vulkan" or "software".
    std::string renderer = "auto";
    /// The run's choice from `renderer`, made before the first picture.
    bool vulkanPictures = false;
    /// Run in the system's OpenXR runtime.
    bool xr = false;
    /// Eye textures this many times the runtime's recommended size.
    float xrScale = 1.0f;
    std::optional<std::array<int, 2>> xrEyePixels;
    std::optional<float> xrRefresh;
    /// The 360° video as the compositor's own layer where the runtime offers
    /// one (--xr-video-layer on|off); absent: on.
    std::optional<bool> xrVideoLayer;
    /// The test runtime's remote driver, for the scenario's device steps.
    std::optional<int> xrRemotePort;
    /// With xr: the main thread's work per frame, printed at the end.
    bool frameStats = false;
};

struct ParsedCommand {
    enum class Kind { Demo, Sync, Run, Help, UsageError };
    Kind kind = Kind::Demo;
    /// Help: the text to print; UsageError: the one-line message.
    std::string text;
    /// Valid for Kind::Sync.
    SyncOptions sync;
    /// Valid for Kind::Run.
    RunOptions run;
};

class CommandLine {
public:
    /// Parses the arguments after the program name.
    static ParsedCommand Parse(const std::vector<std::string>& args);
    static std::string Help();
    static std::string SyncHelp();
    static std::string RunHelp();
};

}  // namespace obl::app
