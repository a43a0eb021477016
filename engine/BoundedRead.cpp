#include "engine/BoundedRead.h"

#include <fcntl.h>

#include <algorithm>

#include "base/OwnedFd.h"

namespace obl {

Result<std::string, std::error_code> ReadFileBounded(const std::filesystem::path& path, std::size_t limit) {
    const OwnedFd fd = OBL_TRY(OwnedFd::Open(path, O_RDONLY));
    std::string text;
    char buffer[65536];
    for (;;) {
        // One byte past the limit is enough to know the file is too large.
        const std::size_t want = std::min(sizeof buffer, limit + 1 - text.size());
        const std::size_t n = OBL_TRY(ReadSome(fd.get(), buffer, want));
        if (n == 0) {
            return text;
        }
        text.append(buffer, n);
        if (text.size() > limit) {
            return Unexpected(std::make_error_code(std::errc::file_too_large));
        }
    }
}

}  // namespace obl
