#pragma once
// The file a response body is streamed into. Owns one POSIX descriptor; the
// file itself is never removed here, whatever happens to the transfer, so a
// later attempt can resume from what arrived.

#include <cstddef>
#include <filesystem>
#include <string>

#include "net/HttpRequestConfig.h"

namespace obl {

class BodyFile {
public:
    BodyFile() = default;
    ~BodyFile();
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    /// Opens `path` for writing: Create truncates or creates it, Append writes
    /// at its end and creates it when missing. On failure returns false and
    /// sets `error` to a readable text naming the file and the cause.
    bool Open(const std::filesystem::path& path, HttpRequestConfig::FileMode mode, std::string& error);
    /// Writes all `size` bytes (retrying short writes). Valid only while open.
    bool Write(const char* data, std::size_t size, std::string& error);
    /// Closes the file; reports a failing close (deferred write errors).
    /// Closing a file that is not open succeeds and does nothing.
    bool Close(std::string& error);
    bool IsOpen() const { return _fd >= 0; }

private:
    std::string Describe(const char* what, int err) const;

    int _fd = -1;
    std::filesystem::path _path;
};

}  // namespace obl
