#include "server/FileResponder.h"

#include "server/FileHandle.h"
#include "server/HttpText.h"
#include "server/RangeRequest.h"
#include "server/RequestMeter.h"
#include "server/TimeText.h"

#include <httplib.h>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

namespace obl::server {

namespace {

// If-None-Match compares weakly: "W/" in front of a tag does not matter.
bool NoneMatchHits(std::string_view list, const std::string& etag) {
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
bool RangeStillValid(const httplib::Request& req, const std::string& etag, const std::string& lastModified) {
    const auto ifRange = HttpText::Header(req, "If-Range");
    if (!ifRange) {
        return true;
    }
    const std::string_view value = HttpText::Trim(*ifRange);
    return value == etag || value == lastModified;
}

void SetStreamingBody(httplib::Response& res, FileHandle file, std::int64_t first, std::int64_t length,
                      const std::string& contentType) {
    auto shared = std::make_shared<FileHandle>(std::move(file));
    auto buffer = std::make_shared<std::vector<char>>();
    res.set_content_provider(
        static_cast<std::size_t>(length), contentType,
        [shared, buffer, first](std::size_t offset, std::size_t remaining, httplib::DataSink& sink) {
            if (buffer->empty()) {
                buffer->resize(FileResponder::BufferBytes);
            }
            const std::size_t want = std::min(remaining, buffer->size());
            const std::int64_t got = shared->ReadAt(buffer->data(), want, first + static_cast<std::int64_t>(offset));
            // A file that shrank under the transfer ends it: the client sees a
            // short body and resumes later against the new version.
            if (got <= 0 || !sink.write(buffer->data(), static_cast<std::size_t>(got))) {
                return false;
            }
            RequestMeter::AddBytes(static_cast<std::uint64_t>(got));
            return true;
        });
}

}  // namespace

std::string FileResponder::ETagOf(std::int64_t sizeBytes, std::int64_t mtimeNs) {
    char text[64];
    std::snprintf(text, sizeof text, "\"%" PRIx64 "-%" PRIx64 "\"", static_cast<std::uint64_t>(sizeBytes),
                  static_cast<std::uint64_t>(mtimeNs));
    return text;
}

std::string FileResponder::ContentTypeOf(std::string_view fileName) {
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

void FileResponder::Respond(const ContentCatalog::Entry& entry, const httplib::Request& req, httplib::Response& res) {
    std::string error;
    auto file = FileHandle::Open(entry.path, error);
    if (!file) {
        res.status = 404;
        return;
    }
    // Validators and sizes come from the opened file, not from the earlier
    // listing, so a file replaced in between is answered consistently.
    const std::int64_t size = file->SizeBytes();
    const std::string etag = ETagOf(size, file->MtimeNs());
    const std::string lastModified = TimeText::HttpDate(file->MtimeNs() / 1'000'000'000);
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", lastModified);

    if (const auto noneMatch = HttpText::Header(req, "If-None-Match"); noneMatch && NoneMatchHits(*noneMatch, etag)) {
        res.status = 304;
        return;
    }
    RangeRequest range = RangeRequest::Parse(HttpText::Header(req, "Range"), size);
    if (range.kind != RangeRequest::Kind::Whole && !RangeStillValid(req, etag, lastModified)) {
        range = RangeRequest{};
    }
    if (range.kind == RangeRequest::Kind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    const std::string contentType = ContentTypeOf(entry.fileName);
    if (range.kind == RangeRequest::Kind::Partial) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                            "/" + std::to_string(size));
        SetStreamingBody(res, std::move(*file), range.first, range.Length(), contentType);
        return;
    }
    res.status = 200;
    if (size == 0) {
        res.set_content("", contentType);
        return;
    }
    SetStreamingBody(res, std::move(*file), 0, size, contentType);
}

}  // namespace obl::server
