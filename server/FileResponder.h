#pragma once
// Answers GET and HEAD of one catalog file: whole file (200), one byte range
// (206 with Content-Range), a range past the end (416 with
// "Content-Range: bytes */size"), an unchanged file (304 on If-None-Match).
// The body streams from an open descriptor in bounded chunks.

#include <cstddef>
#include <string>

#include "server/ContentCatalog.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace obl::server {

class FileResponder {
public:
    /// Size of the one read buffer of a transfer; memory per transfer is
    /// bounded by it whatever the file size.
    static constexpr std::size_t BufferBytes = std::size_t{1} << 20;

    /// Fills `res` for the file of `entry`. The request's "Range" header is
    /// read here; the library's own range handling must be off for it.
    static void Respond(const ContentCatalog::Entry& entry, const httplib::Request& req, httplib::Response& res);

    /// Strong validator of one file version: "\"<size hex>-<mtime ns hex>\"".
    static std::string ETagOf(std::int64_t sizeBytes, std::int64_t mtimeNs);

    /// MIME type by file name extension.
    static std::string ContentTypeOf(std::string_view fileName);
};

}  // namespace obl::server
