#pragma once
// The app's persistent data folder for the host's commands: the one given
// on the command line, else the user's XDG data folder; created when
// missing.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace obl::app {

class DataFolder {
public:
    DataFolder() = delete;

    /// The user's data folder for obl: $XDG_DATA_HOME/obl when that is an
    /// absolute path, else $HOME/.local/share/obl; none without either.
    static std::optional<std::string> Default(const char* xdgDataHome, const char* home);

    /// `given`, else the default from the environment, created if needed.
    /// Absent after a one-line message to `err` that begins with `command`
    /// ("obl sync").
    static std::optional<std::string> Prepare(const std::optional<std::string>& given, std::string_view command,
                                              std::ostream& err);
};

}  // namespace obl::app
