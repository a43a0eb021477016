/*
 * Picks a per-user folder from environment values and creates it on demand; a failure comes back
 * as an absent value plus one printed line.
 */
#include "hosts/desktop/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace obl::app {

namespace fs = std::filesystem;

std::optional<std::string> DataFolder::Default(const char* xdgDataHome, const char* home) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and to be ignored.
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
        return (fs::path(xdgDataHome) / "obl").string();
    }
    // An empty HOME counts as unset; joined as it is, it would give the relative path
    // ".local/share/obl".
    if (home && *home) {
        return (fs::path(home) / ".local" / "share" / "obl").string();
    }
    return std::nullopt;
}

std::optional<std::string> DataFolder::Prepare(const std::optional<std::string>& given, std::string_view command,
                                               std::ostream& err) {
    auto dataDir = given ? given : Default(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!dataDir) {
        err << command << ": no --data-dir given and neither XDG_DATA_HOME nor HOME is set\n";
        return std::nullopt;
    }
    std::error_code ec;
    // With an error_code the call reports failure without throwing, and a folder that already
    // exists is not an error.
    fs::create_directories(*dataDir, ec);
    if (ec) {
        err << command << ": cannot create the data folder '" << *dataDir << "': " << ec.message() << "\n";
        return std::nullopt;
    }
    return dataDir;
}

}  // namespace obl::app
