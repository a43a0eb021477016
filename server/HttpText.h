#pragma once
// Small readers of request text shared by the handlers.

#include <optional>
#include <string_view>

namespace httplib {
struct Request;
}  // namespace httplib

namespace obl::server {

class HttpText {
public:
    /// The text without leading and trailing spaces and tabs.
    static std::string_view Trim(std::string_view text);

    /// The first value of a request header; none when absent. Valid while
    /// the request lives.
    static std::optional<std::string_view> Header(const httplib::Request& req, const char* name);
};

}  // namespace obl::server
