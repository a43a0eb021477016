#pragma once
// `obl sync`: one sync run of the real VideoDownloader on the real engine
// with a real clock, as a headset runs it before an experience plays. The
// scene is built in code: one object with the downloader, configured from
// the options. The panel's lines go to `out` through a TerminalDisplay; the
// log goes to stderr.

#include <optional>
#include <ostream>
#include <string>

#include "hosts/desktop/CommandLine.h"

namespace obl::app {

class SyncCommand {
public:
    /// Exit codes.
    static constexpr int Complete = 0;
    static constexpr int Incomplete = 1;
    static constexpr int UsageError = 2;

    SyncCommand(SyncOptions options, std::string apiToken, std::ostream& out, std::ostream& err);

    /// Runs the sync run to its end; returns the exit code.
    int Run();

private:
    SyncOptions _options;
    std::string _apiToken;
    std::ostream& _out;
    std::ostream& _err;
};

}  // namespace obl::app
