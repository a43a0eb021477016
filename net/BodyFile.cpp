#include "net/BodyFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace obl {

BodyFile::~BodyFile() {
    std::string ignored;
    Close(ignored);
}

bool BodyFile::Open(const std::filesystem::path& path, HttpRequestConfig::FileMode mode, std::string& error) {
    std::string ignored;
    Close(ignored);
    _path = path;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= mode == HttpRequestConfig::FileMode::Append ? O_APPEND : O_TRUNC;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = Describe("cannot open", errno);
        return false;
    }
    _fd = fd;
    return true;
}

bool BodyFile::Write(const char* data, std::size_t size, std::string& error) {
    if (_fd < 0) {
        error = Describe("cannot write", EBADF);
        return false;
    }
    while (size > 0) {
        const ssize_t written = ::write(_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = Describe("cannot write", errno);
            return false;
        }
        if (written == 0) {
            error = Describe("cannot write", ENOSPC);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool BodyFile::Close(std::string& error) {
    if (_fd < 0) {
        return true;
    }
    const int fd = _fd;
    _fd = -1;
    // Linux releases the descriptor even when close reports EINTR, so a retry
    // could close someone else's file.
    if (::close(fd) != 0 && errno != EINTR) {
        error = Describe("cannot close", errno);
        return false;
    }
    return true;
}

std::string BodyFile::Describe(const char* what, int err) const {
    return std::string(what) + " " + _path.string() + ": " + std::generic_category().message(err);
}

}  // namespace obl
