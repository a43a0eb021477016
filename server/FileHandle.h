#pragma once
// An open, read-only file descriptor with the stat taken right after opening,
// so that size, modification time and content all describe the same file even
// when the name is replaced while a transfer or a digest runs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/Result.h"

namespace obl::server {

class FileHandle {
public:
    /// Opens the path for reading; the reason when it cannot be opened or is
    /// not a regular file.
    static Result<FileHandle> Open(const std::filesystem::path& path);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    std::int64_t SizeBytes() const { return _sizeBytes; }
    std::int64_t MtimeNs() const { return _mtimeNs; }

    /// Reads up to `length` bytes at `offset`; returns the count, 0 at the end
    /// of the file, -1 on a read error. Safe to call from one thread at a time.
    std::int64_t ReadAt(char* buffer, std::size_t length, std::int64_t offset) const;

    /// Reads the next bytes from the current position (for sequential scans).
    std::int64_t ReadNext(char* buffer, std::size_t length) const;

    /// The open descriptor, for a digest that reads on from the current
    /// position; owned by the handle.
    int Descriptor() const { return _fd; }

    /// Size and modification time as they are now (a digest checks that the
    /// file did not change while it was read); none when fstat fails.
    std::optional<std::pair<std::int64_t, std::int64_t>> StatNow() const;

    /// Hands the descriptor to a new owner (the HTTP layer closes it after
    /// the response); this handle is empty afterwards.
    int Release() { return std::exchange(_fd, -1); }

private:
    FileHandle(int fd, std::int64_t sizeBytes, std::int64_t mtimeNs);
    void Close();

    int _fd = -1;
    std::int64_t _sizeBytes = 0;
    std::int64_t _mtimeNs = 0;
};

}  // namespace obl::server
