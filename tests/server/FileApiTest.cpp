/*
 * Drives the /files/ route over HTTP with an in-process client and checks status, headers and body
 * bytes. The fixture writes a patterned video, an empty one and two files containing the word
 * secret, then starts the server and keeps one client for the test. The cases cover single and
 * unsupported ranges, conditional requests with the ETag, and request paths that try to reach
 * something other than a listed video.
 */
#include "tests/server/ServerFixture.h"

#include "server/FileResponder.h"

#include <gtest/gtest.h>

namespace obl::server::test {
namespace {

// Larger than the responder's buffer, so bodies cross chunk boundaries.
const std::size_t FileSize = FileResponder::BufferBytes * 2 + 12345;

class FileApiTest : public ServerTest {
protected:
    void SetUp() override {
        _content = Pattern(FileSize);
        WriteFile(Root() / "oefen" / "stufe 1.mp4", _content);
        WriteFile(Root() / "oefen" / "leer.mp4", "");
        // One copy lies outside the root and the next directly inside it, in no experience folder.
        // Neither may be served, and their content is the marker the path test searches for in the
        // bodies.
        WriteFile(Outside() / "secret.mp4", "secret");
        WriteFile(Root() / "secret.mp4", "secret");
        Start();
        _client = _server->Client();
    }

    httplib::Result Get(const std::string& target, const httplib::Headers& headers = {}) {
        return _client->Get(target, headers);
    }

    std::string _content;
    std::unique_ptr<httplib::Client> _client;
    const std::string _url = "/files/oefen/stufe%201.mp4";
};

// One request and the slice of the file it must return; an empty range string means the request is
// sent without a Range header.
struct RangeCase {
    std::string range;
    int status;
    std::int64_t first;  // body = content[first, first + length)
    std::int64_t length;
};

TEST_F(FileApiTest, AnswersRangesAsTheDeviceResumes) {
    const auto size = static_cast<std::int64_t>(FileSize);
    // Ends are inclusive, so bytes=100-1048676 gives 1048577 bytes. An end beyond the file is cut
    // to the last byte: size - 10 to size + 1000 leaves 10 bytes. A suffix of 300 starts at size -
    // 300. Two ranges in one header are answered with the whole file and 200.
    const std::vector<RangeCase> cases = {
        {"", 200, 0, size},
        {"bytes=0-", 206, 0, size},
        {"bytes=1048570-", 206, 1048570, size - 1048570},
        {"bytes=" + std::to_string(size - 1) + "-", 206, size - 1, 1},
        {"bytes=100-1048676", 206, 100, 1048577},
        {"bytes=5-5", 206, 5, 1},
        {"bytes=" + std::to_string(size - 10) + "-" + std::to_string(size + 1000), 206, size - 10, 10},
        {"bytes=-300", 206, size - 300, 300},
        {"bytes=0-1,4-5", 200, 0, size},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (!c.range.empty()) {
            headers.emplace("Range", c.range);
        }
        const auto res = Get(_url, headers);
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
        // The length is checked on its own so that a failure shows two numbers; the comparison of
        // the contents reports just true or false.
        EXPECT_EQ(res->body.size(), static_cast<std::size_t>(c.length)) << c.range;
        EXPECT_TRUE(res->body == _content.substr(static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.length)))
            << c.range;
        // The header names the last byte, not the length, hence first + length - 1: for bytes=5-5
        // it reads "bytes 5-5/" and the size.
        if (c.status == 206) {
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                                  std::to_string(c.first + c.length - 1) + "/" +
                                                                  std::to_string(size))
                << c.range;
            // get_header_value returns one value, so a header sent twice would go unnoticed
            // without this count.
            EXPECT_EQ(res->get_header_value_count("Content-Range"), 1u);
        }
    }
}

TEST_F(FileApiTest, RangePastTheEndIs416WithTheSize) {
    // The first range starts exactly one past the last byte, the second far beyond it.
    for (const std::string& range :
         {"bytes=" + std::to_string(FileSize) + "-", std::string("bytes=99999999-99999999")}) {
        const auto res = Get(_url, {{"Range", range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 416) << range;
        EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */" + std::to_string(FileSize));
        EXPECT_TRUE(res->body.empty());
    }
    // An empty file has no byte 0, so even bytes=0- cannot be satisfied, while the plain request
    // below succeeds with length 0.
    const auto empty = Get("/files/oefen/leer.mp4", {{"Range", "bytes=0-"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 416);
    EXPECT_EQ(empty->get_header_value("Content-Range"), "bytes */0");
    const auto whole = Get("/files/oefen/leer.mp4");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Length"), "0");
}

TEST_F(FileApiTest, HeadAndValidators) {
    const auto head = _client->Head(_url);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(FileSize));
    EXPECT_EQ(head->get_header_value("Content-Type"), "video/mp4");
    EXPECT_TRUE(head->body.empty());
    // The tag from this HEAD is sent back in the conditional requests below, so it must stay valid
    // until the file is rewritten.
    const std::string etag = head->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(etag.front(), '"');
    EXPECT_TRUE(head->get_header_value("Last-Modified").ends_with(" GMT"));

    const auto notModified = Get(_url, {{"If-None-Match", etag}});
    ASSERT_TRUE(notModified);
    EXPECT_EQ(notModified->status, 304);
    EXPECT_TRUE(notModified->body.empty());

    const auto sameVersion = Get(_url, {{"Range", "bytes=10-19"}, {"If-Range", etag}});
    ASSERT_TRUE(sameVersion);
    EXPECT_EQ(sameVersion->status, 206);
    // A tag that does not match means the client's partial copy belongs to another version, so the
    // range is ignored and the full file comes back; appending 10 bytes of a new version to an old
    // part would corrupt it.
    const auto oldVersion = Get(_url, {{"Range", "bytes=10-19"}, {"If-Range", "\"0-0\""}});
    ASSERT_TRUE(oldVersion);
    EXPECT_EQ(oldVersion->status, 200);
    EXPECT_EQ(oldVersion->body.size(), FileSize);

    // Changes content and size under the same name, and the ETag has to follow.
    WriteFile(Root() / "oefen" / "stufe 1.mp4", "new version");
    const auto changed = _client->Head(_url);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(FileApiTest, NoRequestPathLeavesTheCatalog) {
    // Mixes plain and encoded dots and slashes, an existing file followed by a further path
    // segment, and a listed name followed by an encoded NUL, which must not be cut down to the
    // valid name before it.
    for (const char* target :
         {"/files/oefen/../secret.mp4", "/files/oefen/..%2fsecret.mp4", "/files/oefen/%2e%2e%2fsecret.mp4",
          "/files/%2e%2e/secret.mp4", "/files/..%2f..%2foutside/secret.mp4", "/files/oefen/%2e%2e", "/files/oefen/..",
          "/files/%2e%2e%2foutside/secret.mp4", "/files/oefen/%2Fetc%2Fpasswd", "/files/oefen/slots.json",
          "/files/oefen/missing.mp4", "/files/oefen", "/files/oefen/stufe%201.mp4/x", "/secret.mp4",
          "/files/oefen/stufe%201.mp4%00.txt"}) {
        const auto res = Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 404) << target;
        // The status alone would not show a 404 whose body still carried the file's content.
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << target;
    }
}

}  // namespace
}  // namespace obl::server::test
