#pragma once
// Small readers of request text shared by the handlers.

#include <string>
#include <string_view>

namespace obl::server {

class HttpText {
public:
    /// The text without leading and trailing spaces and tabs.
    static std::string_view Trim(std::string_view text);

    /// Decodes "%HH" escapes of a request path or query value in place and
    /// returns the new length. "%00" and malformed escapes stay as they are:
    /// a decoded zero byte would cut the name short in C strings, so that
    /// "a.mp4%00.txt" could name "a.mp4".
    static std::size_t PercentDecodeInPlace(char* text);
};

}  // namespace obl::server
