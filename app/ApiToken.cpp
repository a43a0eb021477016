/*
 * Picks the API token from one of two sources: a named token file decides alone, and the
 * environment value counts only when no file was given. Spaces, tabs and line ends around the
 * token are cut.
 */
#include "app/ApiToken.h"

#include <fstream>
#include <string_view>

namespace obl::app {

namespace {

std::string OhneRand(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

}  // namespace

ApiToken::Result ApiToken::Resolve(const std::optional<std::string>& tokenFile, const char* environmentValue) {
    if (tokenFile) {
        std::ifstream in(*tokenFile, std::ios::binary);
        if (!in) {
            return {{}, "cannot read the token file '" + *tokenFile + "'"};
        }
        std::string line;
        std::getline(in, line);
        // An empty file is no read error: getline then sets failbit, not badbit, and the token
        // comes out empty.
        if (in.bad()) {
            return {{}, "cannot read the token file '" + *tokenFile + "'"};
        }
        return {OhneRand(line), std::nullopt};
    }
    if (environmentValue) {
        return {OhneRand(environmentValue), std::nullopt};
    }
    return {};
}

}  // namespace obl::app
