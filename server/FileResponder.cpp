/*
 * Turns a catalog entry and the request's conditional and range headers into a reply. Respond
 * opens the file first and derives every validator and length from that handle, then settles the
 * outcome in a fixed order: 404, 304, 416, 206, 200. The open file moves into the reply as its
 * body, so headers and content belong to the same file.
 */
#include "server/FileResponder.h"

#include "server/FileHandle.h"
#include "server/HttpText.h"
#include "server/RangeRequest.h"
#include "server/TimeText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace obl::server {

namespace {

// If-None-Match compares weakly: "W/" in front of a tag does not matter.
bool NoneMatchHits(std::string_view list, const std::string& etag) {
    // Takes one tag per pass. For W/"a-1", "b-2" the first pass compares "a-1" and the second
    // "b-2"; the last tag has no comma and empties the list.
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view tag = HttpText::Trim(list.substr(0, comma));
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (tag == "*" || tag == etag) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// A range is only worth sending when the client still holds this version.
bool RangeStillValid(const HttpRequest& req, const std::string& etag, const std::string& lastModified) {
    const auto ifRange = req.Header("If-Range");
    if (!ifRange) {
        return true;
    }
    const std::string_view value = HttpText::Trim(*ifRange);
    // Unlike above, "W/" is not stripped: a weak tag does not match and the whole file is sent. A
    // date must equal our Last-Modified text exactly.
    return value == etag || value == lastModified;
}

}  // namespace

std::string FileResponder::ETagOf(std::int64_t sizeBytes, std::int64_t mtimeNs) {
    char text[64];
    // The quotes are part of the tag, as in the headers it is compared with. Size 4096 and mtime
    // 255 give "1000-ff"; the longest result, two 16-digit numbers, fits the buffer.
    std::snprintf(text, sizeof text, "\"%" PRIx64 "-%" PRIx64 "\"", static_cast<std::uint64_t>(sizeBytes),
                  static_cast<std::uint64_t>(mtimeNs));
    return text;
}

std::string FileResponder::ContentTypeOf(std::string_view fileName) {
    // Only what follows the last dot counts, in any case: "Clip.MP4" is video/mp4, and a name
    // without a dot gets the fallback type.
    const auto dot = fileName.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "mp4" || ext == "m4v") {
        return "video/mp4";
    }
    if (ext == "webm") {
        return "video/webm";
    }
    if (ext == "mkv") {
        return "video/x-matroska";
    }
    if (ext == "mov") {
        return "video/quicktime";
    }
    return "application/octet-stream";
}

HttpReply FileResponder::Respond(const ContentCatalog::Entry& entry, const HttpRequest& req) {
    auto file = FileHandle::Open(entry.path);
    if (!file) {
        return HttpReply::Text(404, "not found");
    }
    // Validators and sizes come from the opened file, not from the earlier
    // listing, so a file replaced in between is answered consistently.
    const std::int64_t size = file->SizeBytes();
    const std::string etag = ETagOf(size, file->MtimeNs());
    // HTTP dates have whole seconds, so the nanoseconds are cut off; the ETag keeps them and tells
    // apart two versions within one second.
    const std::string lastModified = TimeText::HttpDate(file->MtimeNs() / 1'000'000'000);
    HttpReply reply;
    reply.Header("Accept-Ranges", "bytes");
    reply.Header("ETag", etag);
    reply.Header("Last-Modified", lastModified);

    // Comes before the range, so a client whose copy is current gets 304 even if it asked for a
    // part.
    if (const auto noneMatch = req.Header("If-None-Match"); noneMatch && NoneMatchHits(*noneMatch, etag)) {
        reply.status = 304;
        return reply;
    }
    RangeRequest range = RangeRequest::Parse(req.Header("Range"), size);
    // Resuming an older version would join parts of two files, so the range is dropped and the
    // whole file sent. Done before the 416 check, since a range past the end may just come from a
    // longer old version.
    if (range.kind != RangeRequest::Kind::Whole && !RangeStillValid(req, etag, lastModified)) {
        range = RangeRequest{};
    }
    if (range.kind == RangeRequest::Kind::Unsatisfiable) {
        reply.status = 416;
        reply.Header("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    reply.Header("Content-Type", ContentTypeOf(entry.fileName));
    if (range.kind == RangeRequest::Kind::Partial) {
        reply.status = 206;
        // Both ends are inclusive: the second half of 1000 bytes is "bytes 500-999/1000".
        reply.Header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                          std::to_string(size));
        reply.file = HttpReply::FileBody{std::move(*file), range.first, range.Length()};
        return reply;
    }
    reply.status = 200;
    reply.file = HttpReply::FileBody{std::move(*file), 0, size};
    return reply;
}

}  // namespace obl::server
