#pragma once
// Where a content file is fetched from: files base URL + "/" + experience id
// + "/" + file name, both names percent-encoded. The server's own files base
// is its public URL + "/files", so a CDN or nginx whose document root is the
// content root serves the same layout under its own base.

#include <string>
#include <string_view>

namespace obl::server {

class FileUrl {
public:
    /// Path prefix of the server's own file route.
    static constexpr std::string_view OwnPrefix = "/files";

    /// Every byte except A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
    static std::string PercentEncode(std::string_view text);

    /// The text without trailing '/' characters.
    static std::string WithoutTrailingSlashes(std::string_view base);

    /// Absolute URL of one file under `filesBaseUrl`.
    static std::string For(std::string_view filesBaseUrl, std::string_view experience, std::string_view fileName);
};

}  // namespace obl::server
