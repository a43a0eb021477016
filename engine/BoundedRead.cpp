#include "engine/BoundedRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace obl {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

BoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t limit) {
    BoundedRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = LastError();
        return result;
    }
    char buffer[65536];
    for (;;) {
        // One byte past the limit is enough to know the file is too large.
        const std::size_t want = std::min(sizeof buffer, limit + 1 - result.text.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.error = LastError();
            break;
        }
        if (n == 0) {
            break;
        }
        result.text.append(buffer, static_cast<std::size_t>(n));
        if (result.text.size() > limit) {
            result.error = std::make_error_code(std::errc::file_too_large);
            break;
        }
    }
    ::close(fd);
    if (result.error) {
        result.text.clear();
    }
    return result;
}

}  // namespace obl
