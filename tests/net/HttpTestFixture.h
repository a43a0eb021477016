#pragma once
// Shared set-up of the HTTP client tests: a loopback server, a client of the
// test's own, a scratch folder, and bounded polling (the client's worker is a
// real thread, so these tests wait in real time, never asserting on it).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "net/HttpClient.h"
#include "net/HttpRequest.h"
#include "tests/support/TestHttpServer.h"

namespace obl::test {

/// Polls `condition` every few milliseconds for at most ten seconds.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline bool WaitDone(const HttpRequest& request) {
    return Eventually([&] { return request.IsDone(); });
}

/// Bytes that differ from position to position, so a misplaced range shows.
inline std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class HttpTest : public ::testing::Test {
protected:
    HttpTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _dir = std::filesystem::temp_directory_path() /
               ("obl-net-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
    }
    ~HttpTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    std::filesystem::path Path(const std::string& name) const { return _dir / name; }

    /// Sends `request` on the test's client and waits until it is done.
    HttpRequest& Run(HttpRequest& request) {
        request.Send(client);
        EXPECT_TRUE(WaitDone(request)) << "request did not finish";
        return request;
    }

    TestHttpServer server;
    HttpClient client;

private:
    std::filesystem::path _dir;
};

}  // namespace obl::test
