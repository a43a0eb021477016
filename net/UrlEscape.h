#pragma once
// Form escaping (application/x-www-form-urlencoded) of text for a URL query.

#include <string>
#include <string_view>

namespace obl {

class UrlEscape {
public:
    /// Escapes the UTF-8 bytes of `text` for a query value: A-Z, a-z, 0-9 and
    /// "*-._" stay as they are, a space becomes "+", every other byte becomes
    /// "%XX". Hex digits are upper case, as RFC 3986 recommends and as browsers
    /// write form data; decoders accept either case.
    static std::string Form(std::string_view text);
};

}  // namespace obl
