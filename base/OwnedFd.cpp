/*
 * Wraps the POSIX file calls so that callers see either a full result or an errno reason. OwnedFd
 * keeps the descriptor, with -1 for none, and hands it on by leaving -1 behind; the free functions
 * take a plain descriptor and leave it open. Both public write functions share one loop.
 */
#include "base/OwnedFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace obl {

namespace {

// Must be called straight after the failed call, before anything else can overwrite errno.
Unexpected<std::error_code> LastError() { return Unexpected(std::error_code(errno, std::generic_category())); }

/// Writes all of `data`, at `offset` when there is one.
Result<void, std::error_code> Write(int fd, std::string_view data, std::optional<std::uint64_t> offset) {
    // Empty data succeeds without a system call. If 10 bytes are due at offset 100 and 4 are
    // taken, the next round writes the other 6 at 104.
    while (!data.empty()) {
        const ssize_t n = offset ? ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(*offset))
                                 : ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LastError();
        }
        if (n == 0) {
            return Unexpected(std::make_error_code(std::errc::no_space_on_device));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        if (offset) {
            *offset += static_cast<std::uint64_t>(n);
        }
    }
    return {};
}

}  // namespace

OwnedFd::~OwnedFd() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

OwnedFd::OwnedFd(OwnedFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    // Without this test, moving an object onto itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

Result<OwnedFd, std::error_code> OwnedFd::Open(const std::filesystem::path& path, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) {
            return OwnedFd(fd);
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

Result<void, std::error_code> OwnedFd::Close() noexcept {
    if (_fd < 0) {
        return {};
    }
    // The member becomes -1 before the result is known, so even after a failure the destructor
    // does not close the same number twice. An interrupted close counts as success.
    if (::close(std::exchange(_fd, -1)) != 0 && errno != EINTR) {
        return LastError();
    }
    return {};
}

Result<std::size_t, std::error_code> ReadSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

Result<std::string, std::error_code> ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // A short read does not end the loop, only a read of 0 does; an error returns at once and
        // drops the text gathered so far.
        const auto n = OBL_TRY(ReadSome(fd, buffer, sizeof buffer));
        if (n == 0) {
            return text;
        }
        text.append(buffer, n);
    }
}

Result<void, std::error_code> WriteAll(int fd, std::string_view data) { return Write(fd, data, std::nullopt); }

Result<void, std::error_code> WriteAllAt(int fd, std::string_view data, std::uint64_t offset) {
    return Write(fd, data, offset);
}

}  // namespace obl
