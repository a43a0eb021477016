// The real curl program as an independent client: what it sees of the
// server's range answers, and its own resume (-C -) against the server.

#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace obl::server::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so bodies compare byte for byte. A file that cannot be opened yields an
// empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves one file of a few megabytes whose name needs percent-encoding, and keeps its bytes in
// _content as the reference for every comparison.
class CurlClientTest : public ServerTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so nothing uses the server
        // that was never started.
        if (RunProgram({"curl", "--version"}) != 0) {
            GTEST_SKIP() << "curl not installed";
        }
        _content = Pattern(3 * 1024 * 1024 + 77);
        WriteFile(Root() / "schule" / "Schülerin am Tank.mp4", _content);
        Start();
        // Encoded by hand, independently of the server's own encoder: ü is the two UTF-8 bytes C3
        // BC. The base URL is read after Start(), when the server exists.
        _url = _server->BaseUrl() + "/files/schule/Sch%C3%BClerin%20am%20Tank.mp4";
    }

    /// Runs curl with the extra arguments; returns (headers, body).
    std::pair<std::string, std::string> Curl(std::vector<std::string> extra) {
        const fs::path headers = _temp.Path() / "headers.txt";
        const fs::path body = _temp.Path() / "body.bin";
        std::vector<std::string> args = {"curl", "--silent", "--show-error",   "--max-time", "20",         "--noproxy",
                                         "*",    "-D",       headers.string(), "-o",         body.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(_url);
        // Without --fail curl exits with 0 for a 416 too, so this proves the transfer worked;
        // callers check the status in the header text.
        EXPECT_EQ(RunProgram(args), 0);
        return {ReadFile(headers), ReadFile(body)};
    }

    std::string _content;
    std::string _url;
};

TEST_F(CurlClientTest, SeesWholeFileAndRanges) {
    const auto size = std::to_string(_content.size());
    auto [headers, body] = Curl({});
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200")) << headers;
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print megabytes of content.
    EXPECT_TRUE(body == _content);

    std::tie(headers, body) = Curl({"-H", "Range: bytes=1000000-"});
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 206")) << headers;
    EXPECT_NE(headers.find("Content-Range: bytes 1000000-" + std::to_string(_content.size() - 1) + "/" + size),
              std::string::npos)
        << headers;
    EXPECT_TRUE(body == _content.substr(1000000));

    // Both ends are inclusive: 2000009 - 10 + 1 = 2000000 bytes.
    std::tie(headers, body) = Curl({"-r", "10-2000009"});
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 206")) << headers;
    EXPECT_NE(headers.find("Content-Length: 2000000"), std::string::npos) << headers;
    EXPECT_TRUE(body == _content.substr(10, 2000000));

    // The last valid offset is size - 1, so a start equal to the size is the first one that cannot
    // be satisfied.
    std::tie(headers, body) = Curl({"-H", "Range: bytes=" + size + "-"});
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 416")) << headers;
    EXPECT_NE(headers.find("Content-Range: bytes */" + size), std::string::npos) << headers;
    EXPECT_TRUE(body.empty());

    std::tie(headers, body) = Curl({"--head"});
    EXPECT_NE(headers.find("Content-Length: " + size), std::string::npos) << headers;
    EXPECT_NE(headers.find("ETag: \""), std::string::npos) << headers;
}

TEST_F(CurlClientTest, CurlResumesAPartialFileToTheWhole) {
    const fs::path partial = _temp.Path() / "resumed.mp4";
    // With "-C -" curl takes the offset from the size of the output file, so it asks for the bytes
    // from 1234567 on and appends them.
    WriteFile(partial, _content.substr(0, 1234567));
    // Here --fail matters: a status of 400 or above becomes a non-zero exit code.
    EXPECT_EQ(RunProgram({"curl", "--silent", "--show-error", "--fail", "--max-time", "20", "--noproxy", "*", "-C", "-",
                          "-o", partial.string(), _url}),
              0);
    EXPECT_TRUE(ReadFile(partial) == _content);
}

}  // namespace
}  // namespace obl::server::test
