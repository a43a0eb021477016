/*
 * Builds file URLs by joining a base without its trailing slashes and two encoded names, so
 * exactly one slash separates the parts.
 */
#include "server/FileUrl.h"

namespace obl::server {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string FileUrl::PercentEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, and shifting it would index outside Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High four bits first: a space (0x20) becomes "%20". A '/' inside a name becomes
            // "%2F" and so adds no path segment.
            out.push_back(Hex[byte >> 4]);
            out.push_back(Hex[byte & 0x0f]);
        }
    }
    return out;
}

std::string FileUrl::WithoutTrailingSlashes(std::string_view base) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    return std::string(base);
}

std::string FileUrl::For(std::string_view filesBaseUrl, std::string_view experience, std::string_view fileName) {
    return WithoutTrailingSlashes(filesBaseUrl) + "/" + PercentEncode(experience) + "/" + PercentEncode(fileName);
}

}  // namespace obl::server
