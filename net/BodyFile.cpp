/*
 * Streams bytes into one descriptor at a time, turning each system error into text through
 * Failed().
 */
#include "net/BodyFile.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

namespace obl {

// An error from closing the previous file is dropped here; a caller who needs it calls Close()
// first.
Result<void> BodyFile::Open(const std::filesystem::path& path, HttpRequestConfig::FileMode mode) {
    (void)Close();
    // Stored before opening because Failed() reads it, so a failed open already names the new
    // file.
    _path = path;
    int flags = O_WRONLY | O_CREAT;
    flags |= mode == HttpRequestConfig::FileMode::Append ? O_APPEND : O_TRUNC;
    auto opened = OwnedFd::Open(path, flags, 0666);
    if (!opened) {
        return Failed("cannot open", opened.error());
    }
    _fd = std::move(*opened);
    return {};
}

Result<void> BodyFile::Write(const char* data, std::size_t size) {
    // Writing before a successful Open() reports a bad descriptor instead of reaching the system
    // call.
    if (!_fd) {
        return Failed("cannot write", std::error_code(EBADF, std::generic_category()));
    }
    if (auto wrote = WriteAll(_fd.get(), std::string_view(data, size)); !wrote) {
        return Failed("cannot write", wrote.error());
    }
    return {};
}

Result<void> BodyFile::Close() {
    if (auto closed = _fd.Close(); !closed) {
        return Failed("cannot close", closed.error());
    }
    return {};
}

Unexpected<std::string> BodyFile::Failed(const char* what, std::error_code code) const {
    return Unexpected(std::string(what) + " " + _path.string() + ": " + code.message());
}

}  // namespace obl
