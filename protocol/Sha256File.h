#pragma once
// SHA-256 of a whole file, read in chunks of a fixed size, so that a file of
// any size costs one chunk of memory. Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Result.h"
#include "protocol/Sha256.h"

namespace obl {

class Sha256File {
public:
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

    /// Asked before every read with the number of bytes hashed so far (0
    /// before the first); false stops the digest with DigestError::Stopped.
    using GoOn = std::function<bool(std::int64_t hashedBytes)>;

    /// The digest of everything from the descriptor's current position to
    /// the end of the file. The descriptor stays open.
    [[nodiscard]] static Result<std::string, DigestError> OfDescriptor(int fd, std::size_t chunkBytes = ChunkBytes,
                                                                       const GoOn& goOn = {});
    /// Opens the file, hashes all of it and closes it; a failing close fails
    /// the digest too, as it may be the first sign of a bad medium.
    [[nodiscard]] static Result<std::string, DigestError> OfPath(const std::filesystem::path& path,
                                                                 std::size_t chunkBytes = ChunkBytes,
                                                                 const GoOn& goOn = {});
};

}  // namespace obl
