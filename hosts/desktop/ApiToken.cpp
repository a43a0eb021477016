/*
 * Finds the token by precedence: a given file wins, even when its first line is blank, then the
 * environment value, then an empty string. A file that cannot be read is an error and does not
 * fall back to the environment.
 */
#include "hosts/desktop/ApiToken.h"

#include <string_view>
#include <system_error>

#include "engine/BoundedRead.h"

namespace obl::app {

namespace {

std::string Trimmed(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

}  // namespace

Result<std::string> ApiToken::Resolve(const std::optional<std::string>& tokenFile, const char* environmentValue) {
    if (tokenFile) {
        const auto file = ReadFileBounded(*tokenFile, MaxFileBytes);
        if (!file && file.error() == std::errc::file_too_large) {
            return Unexpected("the token file '" + *tokenFile + "' is larger than " + std::to_string(MaxFileBytes) +
                              " bytes, the most a token file may have");
        }
        if (!file) {
            return Unexpected("cannot read the token file '" + *tokenFile + "'");
        }
        // Without a line break find gives npos, and substr then takes the whole file. A file
        // holding " abc \r\nxyz" gives "abc".
        return Trimmed(std::string_view(*file).substr(0, file->find('\n')));
    }
    if (environmentValue) {
        return Trimmed(environmentValue);
    }
    return std::string();
}

}  // namespace obl::app
