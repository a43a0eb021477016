#pragma once
// SHA-256 of a whole file, read in bounded chunks so that a file of any size
// costs one chunk of memory.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace obl::server {

class FileHandle;

class Sha256File {
public:
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

    /// Lower-case hexadecimal digest of everything from the handle's current
    /// position to the end of the file; none on a read or OpenSSL failure, with
    /// the reason in `error`, and none as soon as `cancelled` (checked once
    /// per chunk, may be null) reads true.
    static std::optional<std::string> Compute(const FileHandle& file, std::string& error,
                                              const std::atomic<bool>* cancelled = nullptr);
};

}  // namespace obl::server
