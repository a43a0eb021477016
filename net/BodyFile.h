#pragma once
// The file a response body is streamed into. Owns one POSIX descriptor; the
// file itself is never removed here, whatever happens to the transfer, so a
// later attempt can resume from what arrived. Failures come back as a
// readable text naming the file and the cause.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/OwnedFd.h"
#include "base/Result.h"
#include "net/HttpRequestConfig.h"

namespace obl {

class BodyFile {
public:
    /// Opens `path` for writing: Create truncates or creates it, Append writes
    /// at its end and creates it when missing. A file open before is closed
    /// first.
    [[nodiscard]] Result<void> Open(const std::filesystem::path& path, HttpRequestConfig::FileMode mode);
    /// Writes all `size` bytes (retrying short writes). Valid only while open.
    [[nodiscard]] Result<void> Write(const char* data, std::size_t size);
    /// Closes the file; reports a failing close (deferred write errors).
    /// Closing a file that is not open succeeds and does nothing.
    [[nodiscard]] Result<void> Close();
    bool IsOpen() const { return _fd.valid(); }

private:
    Unexpected<std::string> Failed(const char* what, std::error_code code) const;

    OwnedFd _fd;
    std::filesystem::path _path;
};

}  // namespace obl
