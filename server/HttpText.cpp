#include "server/HttpText.h"

#include <httplib.h>

namespace obl::server {

std::string_view HttpText::Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string_view> HttpText::Header(const httplib::Request& req, const char* name) {
    const auto it = req.headers.find(name);
    if (it == req.headers.end()) {
        return std::nullopt;
    }
    return std::string_view(it->second);
}

}  // namespace obl::server
