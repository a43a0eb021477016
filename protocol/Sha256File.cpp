/*
 * Feeds a file through one reused buffer into a Sha256 until a read returns no bytes. Each way out
 * has its own step in the error: opening, reading, closing, a stop by the caller, or the digest
 * itself.
 */
#include "protocol/Sha256File.h"

#include <fcntl.h>

#include <vector>

#include "base/OwnedFd.h"

namespace obl {

Result<std::string, DigestError> Sha256File::OfDescriptor(int fd, std::size_t chunkBytes, const GoOn& goOn) {
    Sha256 sha;
    std::vector<unsigned char> chunk(chunkBytes);
    std::int64_t hashed = 0;
    for (;;) {
        // Update returns nothing, so its failure is picked up here, before another read is spent
        // on it.
        if (!sha.Ok()) {
            return sha.Finish();
        }
        // With full 1 MiB reads, a file of 1.5 MiB asks at 0, 1048576 and 1572864 bytes, the last
        // before the read that finds the end.
        if (goOn && !goOn(hashed)) {
            return Unexpected(DigestError{DigestError::Step::Stopped, {}});
        }
        const auto n = ReadSome(fd, chunk.data(), chunk.size());
        if (!n) {
            return Unexpected(DigestError{DigestError::Step::Read, n.error()});
        }
        if (*n == 0) {
            return sha.Finish();
        }
        sha.Update(chunk.data(), *n);
        hashed += static_cast<std::int64_t>(*n);
    }
}

Result<std::string, DigestError> Sha256File::OfPath(const std::filesystem::path& path, std::size_t chunkBytes,
                                                    const GoOn& goOn) {
    auto file = OwnedFd::Open(path, O_RDONLY);
    if (!file) {
        return Unexpected(DigestError{DigestError::Step::Open, file.error()});
    }
    auto digest = OfDescriptor(file->get(), chunkBytes, goOn);
    // A close error is reported only when the digest succeeded; otherwise the earlier reason is
    // kept.
    if (auto closed = file->Close(); !closed && digest) {
        return Unexpected(DigestError{DigestError::Step::Close, closed.error()});
    }
    return digest;
}

}  // namespace obl
