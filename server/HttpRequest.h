#pragma once
// One received HTTP request as the handlers see it: method, percent-decoded
// path, the query arguments, the headers (names case-insensitive) and, for a
// POST, the body up to the handler's limit.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <strings.h>

namespace obl::server {

struct HttpRequest {
    struct CaselessLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        }
    };

    std::string method;
    std::string path;
    std::string remoteAddress;
    std::map<std::string, std::string, CaselessLess> headers;  ///< first value of each name
    std::map<std::string, std::string> query;                  ///< first value of each name
    std::string body;
    std::size_t bodyBytesSeen = 0;  ///< may exceed body.size() when the body was too large

    /// The first value of a header; none when absent. Valid while the request lives.
    std::optional<std::string_view> Header(const std::string& name) const {
        const auto it = headers.find(name);
        if (it == headers.end()) {
            return std::nullopt;
        }
        return std::string_view(it->second);
    }

    std::optional<std::string> Param(const std::string& name) const {
        const auto it = query.find(name);
        if (it == query.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    bool IsHead() const { return method == "HEAD"; }

    /// More body arrived than the HTTP layer keeps.
    bool BodyTooLarge() const { return bodyBytesSeen > body.size(); }
};

}  // namespace obl::server
