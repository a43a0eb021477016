#pragma once
// Where `obl sync` and `obl run` take the content server's bearer token
// from: a file named on the command line, else the environment. Never from
// an argument, and the token itself never goes into a message.

#include <cstddef>
#include <optional>
#include <string>

#include "base/Result.h"

namespace obl::app {

class ApiToken {
public:
    /// A token is a line; a file beyond this is no token file.
    static constexpr std::size_t MaxFileBytes = 64 * 1024;

    /// The first line of `tokenFile` (without its line end and surrounding
    /// blanks) when given, else `environmentValue` (OBL_API_TOKEN; may be
    /// null), else the empty token. When the token file cannot be read, a
    /// one-line message for the command to put its name before.
    [[nodiscard]] static Result<std::string> Resolve(const std::optional<std::string>& tokenFile,
                                                     const char* environmentValue);
};

}  // namespace obl::app
