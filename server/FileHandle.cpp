/*
 * Wraps a descriptor that has exactly one owner, along with the size and time read from it at
 * opening. Open checks the descriptor rather than the path, so a name swapped in between cannot
 * mix two files. Moving or releasing leaves -1 behind, which Close skips. Both read methods may
 * return fewer bytes than asked for, and retry when a signal interrupts them.
 */
#include "server/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace obl::server {

namespace {

std::int64_t MtimeNsOf(const struct stat& st) {
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

Result<FileHandle> FileHandle::Open(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO placed in the content root must not hang the opener.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Unexpected(std::string(std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Copied before close, which may overwrite errno.
        std::string reason = std::strerror(errno);
        ::close(fd);
        return Unexpected(std::move(reason));
    }
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Unexpected("not a regular file");
    }
    return FileHandle(fd, static_cast<std::int64_t>(st.st_size), MtimeNsOf(st));
}

FileHandle::FileHandle(int fd, std::int64_t sizeBytes, std::int64_t mtimeNs)
    : _fd(fd), _sizeBytes(sizeBytes), _mtimeNs(mtimeNs) {}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _sizeBytes(other._sizeBytes), _mtimeNs(other._mtimeNs) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this check, assigning a handle to itself would close its own descriptor.
    if (this != &other) {
        Close();
        _fd = std::exchange(other._fd, -1);
        _sizeBytes = other._sizeBytes;
        _mtimeNs = other._mtimeNs;
    }
    return *this;
}

FileHandle::~FileHandle() { Close(); }

void FileHandle::Close() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

std::int64_t FileHandle::ReadAt(char* buffer, std::size_t length, std::int64_t offset) const {
    for (;;) {
        // pread leaves the file position alone, so ReadAt does not disturb a sequential scan by
        // ReadNext.
        const ssize_t n = ::pread(_fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

std::int64_t FileHandle::ReadNext(char* buffer, std::size_t length) const {
    for (;;) {
        const ssize_t n = ::read(_fd, buffer, length);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

std::optional<std::pair<std::int64_t, std::int64_t>> FileHandle::StatNow() const {
    struct stat st {};
    // Asks the open file, not its name: this sees writes into the file, but not a rename over its
    // path. The values from opening stay as they were.
    if (::fstat(_fd, &st) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::int64_t>(st.st_size), MtimeNsOf(st));
}

}  // namespace obl::server
