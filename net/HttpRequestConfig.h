#pragma once
// Everything that describes one HTTP request before it is sent. HttpRequest
// fills it on the main thread; once sent it is handed to the worker and never
// changed again, so the worker reads it without a lock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace obl {

struct HttpRequestConfig {
    enum class Method { Get, Post };
    /// Create truncates or creates the target file; Append adds to its end
    /// (and creates it when missing).
    enum class FileMode { Create, Append };

    struct FileTarget {
        std::filesystem::path path;
        FileMode mode = FileMode::Create;
        /// Called on the worker thread after each piece of the body has been
        /// written to the file, with the body bytes written so far, so that a
        /// reader following the file need not poll it; must return at once.
        /// May be empty.
        std::function<void(std::uint64_t stored)> onStored;
    };

    Method method = Method::Get;
    std::string url;
    /// Name/value pairs in the order they were set; names are unique
    /// (compared without case). Values may hold secrets: never log them.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Request body of a POST; unused for GET.
    std::string uploadBody;
    /// Absent: the response body goes to memory.
    std::optional<FileTarget> fileTarget;
    /// Total time limit of the transfer, on the wall clock; absent means no
    /// limit at all (connecting included).
    std::optional<std::chrono::milliseconds> timeout;
    /// Most body bytes stored; a longer body fails the request. Absent means
    /// no limit.
    std::optional<std::uint64_t> maxBodyBytes;
    /// Trust anchors for TLS peer verification; absent: the client's setting,
    /// else the system's store.
    std::optional<std::filesystem::path> caFile;
};

}  // namespace obl
