#pragma once
// One POSIX file descriptor with one owner, and the reads and writes that a
// signal or a short transfer must not cut short.
//
// An OwnedFd closes its descriptor when it goes; a moved-from one holds none
// and closes nothing. Close() closes early and tells whether close reported
// a failure, which may be the first sign of a lost write on a bad medium.
// The free functions retry a call that a signal interrupted (EINTR) and,
// for writes, a write that took only part of the bytes; their reasons are
// std::error_code values of the generic category (errno), so that each
// caller words its own message. Any thread; one descriptor is not shared
// between threads that read or write it at once.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/Result.h"

namespace obl {

class OwnedFd {
public:
    OwnedFd() = default;
    /// Takes over `fd` (negative for none).
    explicit OwnedFd(int fd) noexcept : _fd(fd) {}
    ~OwnedFd();
    OwnedFd(OwnedFd&& other) noexcept;
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    /// ::open with O_CLOEXEC added, retried when a signal interrupts it.
    [[nodiscard]] static Result<OwnedFd, std::error_code> Open(const std::filesystem::path& path, int flags,
                                                               mode_t mode = 0644);

    int get() const noexcept { return _fd; }
    bool valid() const noexcept { return _fd >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    /// Closes now (nothing to do without a descriptor). Not retried on EINTR:
    /// Linux has released the descriptor by then, so a retry could close a
    /// file another thread has just opened.
    [[nodiscard]] Result<void, std::error_code> Close() noexcept;

private:
    int _fd = -1;
};

/// One read of up to `size` bytes: the number read, 0 at the end of the file.
[[nodiscard]] Result<std::size_t, std::error_code> ReadSome(int fd, void* buffer, std::size_t size);
/// Everything from the current position to the end of the file.
[[nodiscard]] Result<std::string, std::error_code> ReadToEnd(int fd);
/// All of `data` at the current position. A write that takes nothing fails
/// with ENOSPC rather than loop for ever.
[[nodiscard]] Result<void, std::error_code> WriteAll(int fd, std::string_view data);
/// All of `data` at `offset` (pwrite: the file position stays).
[[nodiscard]] Result<void, std::error_code> WriteAllAt(int fd, std::string_view data, std::uint64_t offset);

}  // namespace obl
