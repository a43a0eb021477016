#pragma once
// A fresh, empty folder under the system's temp folder for one test; removed
// with everything in it when the object goes. Header-only so that every test
// layer can use it without linking the support library.

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

namespace obl::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "obl-test") {
        static std::atomic<unsigned> counter{0};
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        // Process id, a counter and a random part: unique across parallel test
        // processes and across fixtures of one process.
        for (int tries = 0; tries < 100; ++tries) {
            const auto candidate = base / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter++) + "-" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                _path = candidate;
                return;
            }
        }
        throw std::filesystem::filesystem_error("no unique temp folder", base,
                                                std::make_error_code(std::errc::file_exists));
    }
    ~TempDir() {
        std::error_code ec;  // a leftover folder must not fail the test run
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::string str() const { return _path.string(); }

private:
    std::filesystem::path _path;
};

}  // namespace obl::test
