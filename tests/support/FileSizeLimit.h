#pragma once
// Makes every file write of this process beyond `bytes` fail with EFBIG, as
// a full storage would, for root too (unlike folder permissions). The limit
// is process-wide: keep the scope short and write no other files meanwhile.

#include <sys/resource.h>

#include <csignal>

namespace obl::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_before);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _before{};
    void (*_oldHandler)(int) = nullptr;
};

}  // namespace obl::test
