/*
 * Turns the argument list, whose first entry is the subcommand and not the program name, into one
 * ParsedCommand. Parse picks the subcommand; ParseSync and ParseRun describe their options in an
 * OptionForm and let ReadOptions walk the arguments, which calls back into SetSyncOption or
 * SetRunOption for single values. Rules that involve several options, and the required ones, are
 * checked after the walk, so the order of options on the command line does not matter to them.
 * Nothing is printed here: help and error texts travel back in the result.
 */
#include "hosts/desktop/CommandLine.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "base/ParseNumber.h"
#include "base/Result.h"
#include "base/Version.h"
#include "scenes/DownloaderLimits.h"

namespace obl::app {

namespace {

// The text is the help output for Help and the one-line message for UsageError; Demo passes an
// empty one. The option structs keep their defaults.
ParsedCommand Make(ParsedCommand::Kind kind, std::string text) {
    ParsedCommand c;
    c.kind = kind;
    c.text = std::move(text);
    return c;
}

ParsedCommand UsageErrorWith(std::string message) { return Make(ParsedCommand::Kind::UsageError, std::move(message)); }

ParsedCommand HelpWith(std::string text) { return Make(ParsedCommand::Kind::Help, std::move(text)); }

bool IsHelp(std::string_view a) { return a == "--help" || a == "-h"; }

/// "WIDTHxHEIGHT", each 1 to 8192 pixels.
std::optional<std::array<int, 2>> ParseSize(std::string_view value) {
    // Splits at the first lower-case x: "1280x720" gives 1280 and 720. A value without an x is no
    // size, which --xr-scale relies on to tell a size from a factor.
    const auto x = value.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const auto w = ParseNumber<int>(value.substr(0, x));
    const auto h = ParseNumber<int>(value.substr(x + 1));
    // Both numbers must have parsed before they are dereferenced, so the presence tests stand
    // first. The bounds are inclusive: 8192x8192 passes, 0x720 and 8193x720 do not.
    if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
        return std::nullopt;
    }
    return std::array<int, 2>{*w, *h};
}

/// The options both commands take to reach the server and the data folder;
/// false when `name` is none of them.
template <class Options>
bool SetConnection(Options& o, std::string_view name, const std::string& value) {
    // Stores the strings as given; whether a URL, path or id is usable is not checked here. The
    // false at the end is no error, it tells the caller to try its own option names.
    if (name == "--base-url") {
        o.baseUrl = value;
    } else if (name == "--data-dir") {
        o.dataDir = value;
    } else if (name == "--ca-file") {
        o.caFile = value;
    } else if (name == "--token-file") {
        o.tokenFile = value;
    } else if (name == "--device-id") {
        o.deviceId = value;
    } else {
        return false;
    }
    return true;
}

/// Fills one option of `o`; an error message when the value is bad.
Result<void> SetSyncOption(SyncOptions& o, std::string_view name, const std::string& value) {
    // The shared options go first. When SetConnection took the name, the value is stored and there
    // is nothing left to check.
    if (SetConnection(o, name, value)) {
        return {};
    }
    // There is no branch for an unknown name, since ReadOptions passes on only names listed in the
    // form's withValue. A name added to that list needs a branch here or in SetConnection, or its
    // value is dropped without a message.
    if (name == "--experience") {
        o.experience = value;
    } else if (name == "--max-retries") {
        const auto n = ParseNumber<int>(value);
        // The test and the wording of the message come from the same DownloaderLimits entry, so
        // the range told to the user follows the range that is enforced. The presence test comes
        // first because accepts needs the parsed number.
        if (!n || !scenes::DownloaderLimits::MaxRetries.accepts(*n)) {
            return Unexpected("obl sync: --max-retries needs " +
                              std::string(scenes::DownloaderLimits::MaxRetries.needs) + ", not '" + value + "'");
        }
        o.maxRetries = *n;
    } else if (name == "--idle-timeout") {
        const auto s = ParseNumber<float>(value);
        // Works like --max-retries above, but parses a float, so fractions of a second can be
        // given.
        if (!s || !scenes::DownloaderLimits::IdleTimeoutSeconds.accepts(*s)) {
            return Unexpected("obl sync: --idle-timeout needs " +
                              std::string(scenes::DownloaderLimits::IdleTimeoutSeconds.needs) + ", not '" + value +
                              "'");
        }
        o.idleTimeoutSeconds = *s;
    }
    return {};
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> known) {
    for (std::string_view k : known) {
        if (name == k) {
            return true;
        }
    }
    return false;
}

/// How one subcommand's options are read.
struct OptionForm {
    // The lists refer to arrays that live as long as the form built with braces; copying a form
    // does not copy the names. Keep a form in the function that builds it, as ParseSync and
    // ParseRun do.
    std::string_view command;  // "obl sync"
    std::initializer_list<std::string_view> withValue;
    std::initializer_list<std::string_view> flags;
    // A function and not a string, so that the long help text is built only when it is asked for.
    std::string (*help)();
    /// Flags that may take a value: "=VALUE" or the next argument unless it
    /// is an option (listed in `withValue` and `flags` as well).
    std::initializer_list<std::string_view> optionalValue = {};
};

/// Walks the options after the subcommand: `set(name, value)` for each
/// option with a value (an error message when the value is bad), `setFlag(name)`
/// for each flag. Absent when the walk ended in help or an error, then `out`
/// holds that result.
template <class SetValue, class SetFlag>
bool ReadOptions(const std::vector<std::string>& args, const OptionForm& form, ParsedCommand& out, SetValue set,
                 SetFlag setFlag) {
    const std::string command(form.command);
    // Starts at 1 because args[0] is the subcommand itself. The index also moves inside the loop,
    // when an option takes the next argument as its value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments are handled from left to right, so the first help request or error decides the
        // result: "--help --bad" gives the help, "--bad --help" the error. A --help that stands
        // where an option expects its value is taken as that value and does not get here.
        if (IsHelp(arg)) {
            out = HelpWith(form.help());
            return false;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only the first '=' splits, so a value may contain more of them:
        // "--set=StartLaden.wartefrist=5" becomes the name "--set" and the value
        // "StartLaden.wartefrist=5". An argument that does not start with "--" is left whole and
        // fails as an unknown option below.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Tested after the split so that "--token=VALUE" is caught as well, and before the
        // unknown-option test so that the user learns the right way. The message leaves out the
        // value, which would otherwise show the token.
        if (name == "--token" || name == "--api-token") {
            out = UsageErrorWith(
                command +
                ": the API token is not taken from the command line; set OBL_API_TOKEN or use --token-file "
                "FILE");
            return false;
        }
        // A flag with an attached value skips this block. "--window=1" then fails below as an
        // unknown option, because --window is not in withValue, while "--audio-device=NAME" goes
        // on, because that name is in both lists.
        if (IsOneOf(name, form.flags) && !value) {
            // Decides whether the next argument belongs to the flag. "--audio-device Speakers"
            // takes it as the value; "--audio-device --xr" and a trailing "--audio-device" are
            // plain flags. A device name that itself begins with '-' has to be given with '='. The
            // bounds test must come before args[i + 1] is read.
            const bool valueFollows =
                IsOneOf(name, form.optionalValue) && i + 1 < args.size() && !args[i + 1].starts_with("-");
            if (!valueFollows) {
                setFlag(name);
                continue;
            }
        }
        if (!IsOneOf(name, form.withValue)) {
            out = UsageErrorWith(command + ": unknown option '" + name + "' (see " + command + " --help)");
            return false;
        }
        // No '=' was used, so the next argument is the value, whatever it looks like: "--data-dir
        // --xr" sets the folder to "--xr". The increment keeps the loop from reading that argument
        // again as an option.
        if (!value) {
            if (i + 1 >= args.size()) {
                out = UsageErrorWith(command + ": " + name + " needs a value");
                return false;
            }
            value = args[++i];
        }
        // Refuses both "--data-dir=" and an empty next argument. The required-option checks after
        // the walk build on this: an empty field there means that the option was not given.
        if (value->empty()) {
            out = UsageErrorWith(command + ": " + name + " needs a non-empty value");
            return false;
        }
        // Values are stored as they are met, so a repeated option overwrites the earlier one,
        // except for --set, which collects. On an error the whole of out is replaced, and options
        // that were already filled in do not reach the caller.
        if (auto taken = set(name, *value); !taken) {
            out = UsageErrorWith(std::move(taken).error());
            return false;
        }
    }
    return true;
}

ParsedCommand ParseSync(const std::vector<std::string>& args) {
    ParsedCommand out;
    // Set before the walk, because ReadOptions replaces out as a whole on help or an error.
    // Setting the kind afterwards would turn those results into a sync command.
    out.kind = ParsedCommand::Kind::Sync;
    const OptionForm form{"obl sync",
                          {"--experience", "--base-url", "--data-dir", "--max-retries", "--idle-timeout", "--ca-file",
                           "--token-file", "--device-id"},
                          {"--frame-stats"},
                          &CommandLine::SyncHelp};
    // The callbacks write into the same out that ReadOptions may overwrite. That works because
    // ReadOptions returns at once after overwriting it, so no callback runs on the replaced
    // result. The flag callback ignores the name, as --frame-stats is the one flag in the form; a
    // second flag needs a test here.
    const bool ok = ReadOptions(
        args, form, out,
        [&](std::string_view name, const std::string& value) { return SetSyncOption(out.sync, name, value); },
        [&](std::string_view) { out.sync.frameStats = true; });
    if (!ok) {
        return out;
    }
    // Checked only after a walk without errors, so a mistyped option is reported before a missing
    // one.
    if (out.sync.experience.empty()) {
        return UsageErrorWith("obl sync: --experience ID is required (see obl sync --help)");
    }
    if (out.sync.baseUrl.empty()) {
        return UsageErrorWith("obl sync: --base-url URL is required (see obl sync --help)");
    }
    return out;
}

Result<void> SetRunOption(RunOptions& o, std::string_view name, const std::string& value) {
    // Same pattern as SetSyncOption: the shared names first, then the names of this command. A
    // name in ParseRun's withValue list without a branch here would be accepted and ignored.
    if (SetConnection(o, name, value)) {
        return {};
    }
    if (name == "--scenario") {
        o.scenario = value;
    } else if (name == "--set") {
        // Each --set is appended, so several can be given and their order is kept. The
        // Class.field=VALUE form is not examined here.
        o.settings.push_back(value);
    } else if (name == "--snapshots") {
        o.snapshotDir = value;
    } else if (name == "--sounds") {
        o.soundsDir = value;
    } else if (name == "--snapshot-every") {
        const auto s = ParseNumber<float>(value);
        // Zero is refused as well as negative numbers. Whether --snapshots was given cannot be
        // judged yet, as it may still follow; ParseRun checks that after the walk.
        if (!s || *s <= 0) {
            return Unexpected("obl run: --snapshot-every needs a positive number of seconds, not '" + value + "'");
        }
        o.snapshotEverySeconds = *s;
    } else if (name == "--audio-out") {
        o.audioOut = value;
    } else if (name == "--audio-device") {
        // Reached only when a device name was given. Without one, the flag callback in ParseRun
        // sets audioDevice alone and leaves the name untouched.
        o.audioDevice = true;
        o.audioDeviceName = value;
    } else if (name == "--renderer") {
        // The match is exact, so "Vulkan" is refused. Whether a Vulkan device exists is not looked
        // at here.
        if (value != "vulkan" && value != "software" && value != "auto") {
            return Unexpected("obl run: --renderer is vulkan, software or auto, not '" + value + "'");
        }
        o.renderer = value;
    } else if (name == "--view-size") {
        const auto size = ParseSize(value);
        if (!size) {
            return Unexpected("obl run: --view-size needs WIDTHxHEIGHT in pixels (1 to 8192), not '" + value + "'");
        }
        o.viewWidth = (*size)[0];
        o.viewHeight = (*size)[1];
    } else if (name == "--xr-scale") {
        // A factor, or a headset's eye size in pixels; the runtime's largest
        // eye is the real bound, checked at the start.
        if (const auto size = ParseSize(value)) {
            // "2000x2100" ends here as an eye size in pixels. A plain factor such as "1.5" has no
            // x, so ParseSize gives nothing and the code below reads it as a number.
            o.xrEyePixels = *size;
            return {};
        }
        const auto f = ParseNumber<float>(value);
        if (!f || *f < 0.1f || *f > 16.0f) {
            return Unexpected("obl run: --xr-scale needs a factor from 0.1 to 16 or an eye size WIDTHxHEIGHT, not '" +
                              value + "'");
        }
        o.xrScale = *f;
    } else if (name == "--xr-refresh") {
        const auto hz = ParseNumber<float>(value);
        // A wide plausibility range only, 1 and 1000 included. The rates that the runtime really
        // offers are not known while the arguments are read.
        if (!hz || *hz < 1.0f || *hz > 1000.0f) {
            return Unexpected("obl run: --xr-refresh needs a refresh rate in Hz, not '" + value + "'");
        }
        o.xrRefresh = *hz;
    } else if (name == "--xr-video-layer") {
        // Other spellings such as "true" or "1" are refused, so the comparison below can treat
        // whatever is not "on" as off.
        if (value != "on" && value != "off") {
            return Unexpected("obl run: --xr-video-layer is on or off, not '" + value + "'");
        }
        o.xrVideoLayer = value == "on";
    } else if (name == "--xr-remote-port") {
        const auto port = ParseNumber<int>(value);
        // Port 0 is refused, as the number must name a port to connect to. Parsing as int leaves
        // room to recognise 65536 as too large.
        if (!port || *port < 1 || *port > 65535) {
            return Unexpected("obl run: --xr-remote-port needs a TCP port from 1 to 65535, not '" + value + "'");
        }
        o.xrRemotePort = *port;
    }
    return {};
}

ParsedCommand ParseRun(const std::vector<std::string>& args) {
    ParsedCommand out;
    out.kind = ParsedCommand::Kind::Run;
    // --audio-device stands in three lists on purpose. As a flag it may come alone, in withValue
    // it may carry a name, and in optionalValue it may take that name from the next argument.
    // Without the entry in withValue, "--audio-device=NAME" would be an unknown option.
    const OptionForm form{
        "obl run",
        {"--base-url", "--data-dir", "--ca-file", "--token-file", "--device-id", "--set", "--scenario", "--snapshots",
         "--snapshot-every", "--view-size", "--renderer", "--sounds", "--audio-out", "--audio-device", "--xr-scale",
         "--xr-refresh", "--xr-video-layer", "--xr-remote-port"},
        {"--print-scene", "--audio-device", "--window", "--xr", "--frame-stats"},
        &CommandLine::RunHelp,
        {"--audio-device"}};
    // The runtime's swapchains decide what draws and how large.
    std::optional<std::string> drawingOption;
    const bool ok = ReadOptions(
        args, form, out,
        [&](std::string_view name, const std::string& value) {
            if (name == "--renderer" || name == "--view-size") {
                // Remembers that one of the two was typed, and which, for the --xr check at the
                // end. When both are given, the later one is kept and named in the message.
                drawingOption = std::string(name);
            }
            return SetRunOption(out.run, name, value);
        },
        [&](std::string_view name) {
            if (name == "--audio-device") {
                out.run.audioDevice = true;
            } else if (name == "--window") {
                out.run.window = true;
            } else if (name == "--xr") {
                out.run.xr = true;
            } else if (name == "--frame-stats") {
                out.run.frameStats = true;
            } else {
                // What remains is --print-scene, the last of the form's flags. A new flag needs
                // its own branch above, or it would switch on the scene printing.
                out.run.printScene = true;
            }
        });
    if (!ok) {
        return out;
    }
    if (out.run.baseUrl.empty()) {
        return UsageErrorWith("obl run: --base-url URL is required (see obl run --help)");
    }
    // The rules from here on compare options with each other, so they need the finished walk. The
    // first one that is broken gives the message; the others are then not reported.
    if (out.run.snapshotEverySeconds && !out.run.snapshotDir) {
        return UsageErrorWith("obl run: --snapshot-every needs --snapshots DIR");
    }
    if (out.run.audioOut && out.run.audioDevice) {
        return UsageErrorWith("obl run: --audio-out and --audio-device exclude each other");
    }
    // Options that act only on an OpenXR run are refused without --xr, so that they are not
    // silently ignored. In contrast to obl sync, --frame-stats belongs to this group. A new --xr-
    // option has to be added to both the condition and the message.
    if (!out.run.xr && (out.run.xrScale != 1.0f || out.run.xrEyePixels || out.run.xrRefresh || out.run.xrVideoLayer ||
                        out.run.xrRemotePort || out.run.frameStats)) {
        return UsageErrorWith(
            "obl run: --xr-scale, --xr-refresh, --xr-video-layer, --xr-remote-port and --frame-stats need --xr");
    }
    if (out.run.xr && out.run.window) {
        return UsageErrorWith("obl run: --xr draws into the runtime's swapchains: no --window");
    }
    // For example "--xr --renderer software" ends here with "no --renderer" in the message,
    // whatever renderer was chosen.
    if (out.run.xr && drawingOption) {
        return UsageErrorWith("obl run: --xr draws into the runtime's swapchains: no " + *drawingOption);
    }
    return out;
}

}  // namespace

ParsedCommand CommandLine::Parse(const std::vector<std::string>& args) {
    // The emptiness test must stand first, as it guards args[0] here and in all the comparisons
    // below. No arguments and a lone "demo" give the same result.
    if (args.empty() || args[0] == "demo") {
        if (args.size() > 1) {
            return UsageErrorWith("obl demo: takes no arguments");
        }
        return Make(ParsedCommand::Kind::Demo, {});
    }
    // Whatever follows is ignored, so "obl help sync" shows the general help and not the one for
    // sync.
    if (IsHelp(args[0]) || args[0] == "help") {
        return HelpWith(Help());
    }
    // Counts only when it stands alone; "--version extra" falls through to the unknown-command
    // error. The version line goes back as a Help result, so it needs no kind of its own.
    if (args[0] == "--version" && args.size() == 1) {
        return HelpWith(std::string("obl ") + Version() + "\n");
    }
    // The full list is handed on, subcommand included, which is why ReadOptions starts at index 1.
    if (args[0] == "sync") {
        return ParseSync(args);
    }
    if (args[0] == "run") {
        return ParseRun(args);
    }
    return UsageErrorWith("obl: unknown command '" + args[0] + "' (see obl --help)");
}

std::string CommandLine::Help() {
    return "usage: obl [demo]\n"
           "       obl run --base-url URL [options]\n"
           "       obl sync --experience ID --base-url URL [options]\n"
           "       obl --help | obl run --help | obl sync --help | obl --version\n"
           "\n"
           "Without a command (or with demo) obl runs the engine on real time for a few\n"
           "hundred frames with an empty start scene.\n"
           "\n"
           "run   runs the whole app from the start scene with a simulated headset: the\n"
           "      start loading sequence, the school question, the experience selection\n"
           "      and the experience scenes; optionally driven by a scenario file. See\n"
           "      obl run --help.\n"
           "\n"
           "sync  brings one experience's videos from the content server onto this machine,\n"
           "      exactly as a headset does before the experience plays: fetch the manifest,\n"
           "      transfer what is missing or changed (resuming partial files), verify size\n"
           "      and SHA-256, record and report each file. See obl sync --help.\n";
}

// Nothing ties this text to the parser. An option added to or removed from ParseSync's form has to
// be changed here by hand, in the usage lines and in the list below them, and so do the defaults
// named here.
std::string CommandLine::SyncHelp() {
    return "usage: obl sync --experience ID --base-url URL [--data-dir DIR]\n"
           "                [--max-retries N] [--idle-timeout S] [--ca-file FILE]\n"
           "                [--token-file FILE] [--device-id ID] [--frame-stats]\n"
           "\n"
           "Runs one sync run of the app's video downloader on the real engine with a\n"
           "real clock. The download display's two lines and its progress are printed to\n"
           "stdout as they change (progress at most four times a second); log lines go\n"
           "to stderr.\n"
           "\n"
           "  --experience ID     experience id, e.g. schule or oefen\n"
           "  --base-url URL      the content server, e.g. https://content.example\n"
           "  --data-dir DIR      the app's persistent data folder; videos go to\n"
           "                      DIR/Videos/ID (default: $XDG_DATA_HOME/obl, else\n"
           "                      ~/.local/share/obl)\n"
           "  --max-retries N     retries after a slot's first attempt (default 3)\n"
           "  --idle-timeout S    seconds without data before a transfer is aborted\n"
           "                      (default 60)\n"
           "  --ca-file FILE      trust anchors for a server with its own certificate\n"
           "                      authority (default: the system's store)\n"
           "  --token-file FILE   read the API token from FILE (its first line)\n"
           "  --device-id ID      the id sent to the server (1 to 128 printable ASCII\n"
           "                      characters); else OBL_DEVICE_ID; else derived from\n"
           "                      the machine id\n"
           "  --frame-stats       at the end, print to stderr how long the main thread\n"
           "                      worked per frame while transferring, verifying and\n"
           "                      recording\n"
           "\n"
           "The API token comes from the environment variable OBL_API_TOKEN or from\n"
           "--token-file, never from an argument. It is sent only over https or to a\n"
           "loopback address.\n"
           "\n"
           "Exit status: 0 when every video of the experience is on the machine in its\n"
           "current version, 1 when not, 2 for a usage error.\n";
}

// As with SyncHelp, the text is kept in step with ParseRun by hand. That goes for the option
// names, the limits checked in SetRunOption and the combinations refused at the end of ParseRun,
// which the brackets in the usage lines show: --snapshot-every stands inside --snapshots, and the
// --xr- options inside --xr.
std::string CommandLine::RunHelp() {
    return "usage: obl run --base-url URL [--data-dir DIR] [--ca-file FILE] [--token-file FILE]\n"
           "               [--device-id ID] [--set Class.field=VALUE]... [--scenario FILE] [--print-scene]\n"
           "               [--snapshots DIR [--snapshot-every SECONDS]] [--view-size WxH] [--window]\n"
           "               [--renderer vulkan|software] [--sounds DIR]\n"
           "               [--audio-out FILE.wav | --audio-device [NAME]]\n"
           "               [--xr [--xr-scale F|WxH] [--xr-refresh HZ] [--xr-video-layer on|off]\n"
           "                     [--xr-remote-port PORT] [--frame-stats]]\n"
           "\n"
           "Runs the app from the start scene on the real engine with a real clock and a\n"
           "simulated headset (head at 1.6 m, tracking on, mounted, focused). Every\n"
           "visible UI text is printed to stdout when it appears or changes, one line\n"
           "each; log lines go to stderr. Without a scenario it runs until Ctrl-C.\n"
           "The sound is mixed on an audio thread at 48 kHz stereo in 10 ms blocks and,\n"
           "without an audio option, played to no device at the pace of one.\n"
           "\n"
           "  --base-url URL      the content server of every scene's video downloader\n"
           "  --data-dir DIR      the app's persistent data folder (default:\n"
           "                      $XDG_DATA_HOME/obl, else ~/.local/share/obl)\n"
           "  --ca-file FILE      trust anchors for a server with its own certificate\n"
           "                      authority\n"
           "  --token-file FILE   read the API token from FILE (its first line); else\n"
           "                      OBL_API_TOKEN\n"
           "  --device-id ID      the id sent to the server (1 to 128 printable ASCII\n"
           "                      characters); else OBL_DEVICE_ID; else derived from\n"
           "                      the machine id\n"
           "  --set C.f=VALUE     override the scene setting f of every component of\n"
           "                      class C in every scene, e.g. StartLaden.wartefrist=5\n"
           "  --scenario FILE     a scripted user, one step per line (docs/scenarios.md)\n"
           "  --print-scene       print the active scene's objects and components\n"
           "                      whenever a scene has been built\n"
           "  --snapshots DIR     where the scenario's snapshot steps write their PNG\n"
           "                      pictures of the head view (created when missing)\n"
           "  --snapshot-every S  also a picture every S seconds, DIR/view-NNNNNN.png\n"
           "  --view-size WxH     size of the pictures and the window (default 1280x720)\n"
           "  --window            show the head view live in a window: drag with the\n"
           "                      mouse to turn the head; the keys go to the app;\n"
           "                      closing it or Escape ends the run as Ctrl-C does\n"
           "  --renderer R        what draws the pictures and the window: vulkan or\n"
           "                      software; default vulkan when a Vulkan device is\n"
           "                      there, else software (the log says which)\n"
           "  --sounds DIR        the scenes' spoken clips, e.g. DIR/oefen/lob.wav (WAV);\n"
           "                      a clip that is missing plays a second of silence\n"
           "  --audio-out FILE    write the sound, as it leaves the audio filters, to a\n"
           "                      32-bit float WAV file (48 kHz stereo), in real time\n"
           "  --audio-device [NAME]\n"
           "                      play the sound on the system's output device NAME\n"
           "                      (default: the system's default); without one the\n"
           "                      run goes on without sound, with an error logged\n"
           "  --xr                run in the system's OpenXR runtime instead (XR_RUNTIME_JSON\n"
           "                      or the active runtime): its head pose, input and session\n"
           "                      states drive the app, which draws into its swapchains;\n"
           "                      snapshots are both eyes side by side\n"
           "  --xr-scale F|WxH    eye textures F times the runtime's recommended size, or\n"
           "                      W by H pixels each, up to the runtime's largest\n"
           "  --xr-refresh HZ     the display refresh rate to ask for, one the runtime\n"
           "                      lists (default: the highest of 72 and 90 Hz it lists)\n"
           "  --xr-video-layer on|off\n"
           "                      on (the default): the 360° video goes to the runtime's\n"
           "                      compositor as a layer of its own where the runtime\n"
           "                      offers XR_KHR_composition_layer_equirect2, the eye\n"
           "                      images over it; off: drawn into the eye images\n"
           "  --xr-remote-port PORT\n"
           "                      the scenario's head, hand and controller steps act\n"
           "                      through the test runtime's remote driver on that\n"
           "                      loopback port\n"
           "  --frame-stats       with --xr, at the end, print to stderr the main thread's\n"
           "                      work per frame (without the wait in xrWaitFrame) and the\n"
           "                      time from xrWaitFrame's return to xrEndFrame\n"
           "\n"
           "Exit status: 0 when the scenario's last step held (or, without a scenario,\n"
           "after Ctrl-C), 1 when a step failed, the --audio-out file or a snapshot\n"
           "could not be written or the OpenXR runtime went away, 2 for a usage error,\n"
           "a scenario or token file that cannot be read, --window without a display,\n"
           "--renderer vulkan without a Vulkan device, or --xr without a runtime or\n"
           "with one that refuses the session, 128 + the signal (130, 143) when Ctrl-C\n"
           "or SIGTERM cut a scenario short.\n";
}

}  // namespace obl::app
