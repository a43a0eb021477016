#include "protocol/Sha256File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace obl {

namespace {

DigestError SystemFailure(DigestError::Step step) { return {step, std::error_code(errno, std::generic_category())}; }

/// Owns a descriptor opened for reading.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::filesystem::path& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadDescriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;

    int fd() const { return _fd; }
    /// Closes now; false when close reports a failure.
    bool Close() { return ::close(std::exchange(_fd, -1)) == 0; }

private:
    int _fd;
};

/// One read, retried when a signal interrupts it.
ssize_t ReadSome(int fd, std::vector<unsigned char>& chunk) {
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

}  // namespace

Result<std::string, DigestError> Sha256File::OfDescriptor(int fd, std::size_t chunkBytes, const GoOn& goOn) {
    Sha256 sha;
    std::vector<unsigned char> chunk(chunkBytes);
    std::int64_t hashed = 0;
    for (;;) {
        if (!sha.Ok()) {
            return sha.Finish();
        }
        if (goOn && !goOn(hashed)) {
            return Unexpected(DigestError{DigestError::Step::Stopped, {}});
        }
        const ssize_t n = ReadSome(fd, chunk);
        if (n < 0) {
            return Unexpected(SystemFailure(DigestError::Step::Read));
        }
        if (n == 0) {
            return sha.Finish();
        }
        sha.Update(chunk.data(), static_cast<std::size_t>(n));
        hashed += n;
    }
}

Result<std::string, DigestError> Sha256File::OfPath(const std::filesystem::path& path, std::size_t chunkBytes,
                                                    const GoOn& goOn) {
    ReadDescriptor file(path);
    if (file.fd() < 0) {
        return Unexpected(SystemFailure(DigestError::Step::Open));
    }
    auto digest = OfDescriptor(file.fd(), chunkBytes, goOn);
    if (!file.Close() && digest) {
        return Unexpected(SystemFailure(DigestError::Step::Close));
    }
    return digest;
}

}  // namespace obl
