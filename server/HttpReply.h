#pragma once
// An answer a handler hands to the HTTP layer: status, headers and a body that
// is either text in memory or a range of an open file (sent from the
// descriptor, with sendfile on plain HTTP).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/FileHandle.h"

namespace obl::server {

struct HttpReply {
    struct FileBody {
        FileHandle file;
        std::int64_t offset = 0;
        std::int64_t length = 0;
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<FileBody> file;  ///< when set, the body comes from here

    /// A short plain-text answer: the reason and a line end.
    static HttpReply Text(int status, const std::string& reason) {
        HttpReply reply;
        reply.status = status;
        reply.body = reason + "\n";
        reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        return reply;
    }

    void Header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }

    /// Bytes of body the answer carries (for a GET).
    std::uint64_t BodyBytes() const {
        return file ? static_cast<std::uint64_t>(file->length) : static_cast<std::uint64_t>(body.size());
    }
};

}  // namespace obl::server
