#pragma once
// Answers GET and HEAD of one catalog file: whole file (200), one byte range
// (206 with Content-Range), a range past the end (416 with
// "Content-Range: bytes */size"), an unchanged file (304 on If-None-Match).
// The body is sent from the descriptor opened here, so a file replaced while
// it is served goes out whole in the version the answer started with.

#include <cstddef>
#include <string>

#include "server/ContentCatalog.h"
#include "server/HttpReply.h"
#include "server/HttpRequest.h"

namespace obl::server {

class FileResponder {
public:
    /// A body size that spans many of the HTTP layer's send buffers (TLS
    /// bodies pass through them; plain HTTP goes file to socket).
    static constexpr std::size_t BufferBytes = std::size_t{1} << 20;

    /// The answer for the file of `entry`; the request's "Range",
    /// "If-None-Match" and "If-Range" headers are read here.
    static HttpReply Respond(const ContentCatalog::Entry& entry, const HttpRequest& req);

    /// Strong validator of one file version: "\"<size hex>-<mtime ns hex>\"".
    static std::string ETagOf(std::int64_t sizeBytes, std::int64_t mtimeNs);

    /// MIME type by file name extension.
    static std::string ContentTypeOf(std::string_view fileName);
};

}  // namespace obl::server
