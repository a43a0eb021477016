/*
 * Sends HTTP requests to a test server and checks the outcome from up to three sides: what the
 * request reports, what its target file holds and what the server recorded. A typical test
 * registers an answer for a path on the fixture's server, builds an HttpRequest, sets its target,
 * headers or limits before sending, passes it to Run and then reads the results. Tests that must
 * act while a transfer is under way, or that hold several requests, call Send and WaitDone
 * themselves. Expected bodies come from Pattern, and several checks rely on a shorter pattern
 * being the beginning of a longer one. Resuming, error statuses and body limits are covered by
 * parameterised suites whose cases carry the expected results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "tests/net/HttpTestFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace obl::test {

namespace {

using RangeMode = TestHttpServer::RangeMode;
using FileMode = HttpRequest::FileMode;

// Adds nothing to the fixture; it gives the unparameterised tests a suite name of their own.
class HttpRequestTest : public HttpTest {};

TEST_F(HttpRequestTest, GetIntoMemoryDeliversBodyAndStatus) {
    // Covers the empty body, the smallest one and one of 70000 bytes. Each pass registers the same
    // path again with the new body before it asks for it.
    for (const std::size_t size : {0, 1, 70000}) {
        SCOPED_TRACE(size);
        const std::string body = Pattern(size);
        server.ServeBytes("/file", body);
        auto request = HttpRequest::Get(server.Url("/file"));
        Run(request);

        EXPECT_TRUE(request.Succeeded());
        EXPECT_EQ(request.StatusCode(), 200);
        EXPECT_EQ(request.Error(), "");
        EXPECT_EQ(request.Body(), body);
        EXPECT_EQ(request.BytesReceived(), body.size());
    }
}

// The getters must be usable before Send: an unsent request has no status code, which is distinct
// from a status of zero, and its body reads as empty.
TEST_F(HttpRequestTest, UnsentRequestReadsAsNotDone) {
    auto request = HttpRequest::Get(server.Url("/file"));
    EXPECT_FALSE(request.IsSent());
    EXPECT_FALSE(request.IsDone());
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), std::nullopt);
    EXPECT_EQ(request.Body(), "");
}

TEST_F(HttpRequestTest, CreateReplacesWhatTheFileHeld) {
    const std::string body = Pattern(5000);
    server.ServeBytes("/file", body);
    // The old content is longer than the new body, so a file that was overwritten without being
    // truncated would keep 4000 bytes of 'x' at its end and fail the comparison.
    WriteFile(Path("video.part"), std::string(9000, 'x'));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    Run(request);

    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(ReadFile(Path("video.part")), body);
    EXPECT_EQ(request.Body(), "") << "a file target keeps nothing in memory";
}

TEST_F(HttpRequestTest, CreateMakesAMissingFile) {
    server.ServeBytes("/file", "abc");
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("new.part"), FileMode::Create);
    Run(request);
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(ReadFile(Path("new.part")), "abc");
}

TEST_F(HttpRequestTest, TheStoredListenerHearsOfEachPieceOnceItIsInTheFile) {
    // Long enough to arrive in several pieces.
    const std::string body = Pattern(300000);
    server.ServeBytes("/file", body);
    struct Heard {
        std::uint64_t stored;
        std::uintmax_t onDisk;
    };
    // The listener may run on another thread than the test, so both sides take this lock before
    // touching the list.
    std::mutex mutex;
    std::vector<Heard> heard;  // Guarded by mutex.
    const auto path = Path("video.part");
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(path, FileMode::Create, [&](std::uint64_t stored) {
        // The error code overload keeps a failed size query from throwing out of the listener. A
        // failure is recorded as 0 bytes on disk, which then falls short of any nonzero stored
        // count in the check below.
        std::error_code ec;
        const auto onDisk = std::filesystem::file_size(path, ec);
        std::lock_guard lock(mutex);
        heard.push_back({stored, ec ? 0 : onDisk});
    });
    Run(request);

    ASSERT_TRUE(request.Succeeded());
    std::lock_guard lock(mutex);
    // With a single call the growth check in the loop would compare nothing, so at least two
    // pieces are required.
    ASSERT_GT(heard.size(), 1u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // The file may be ahead of the reported count but not behind it: a listener told of n
        // bytes must be able to read n bytes from the file.
        EXPECT_GE(heard[i].onDisk, heard[i].stored) << "piece " << i;
        if (i > 0) {
            EXPECT_GT(heard[i].stored, heard[i - 1].stored) << "piece " << i;
        }
    }
    // The counts are running totals, not piece sizes, so the last one equals the whole body of
    // 300000 bytes.
    EXPECT_EQ(heard.back().stored, body.size());
}

// A partial file holds the first 400 of 900 bytes; the request asks for the
// rest and appends it.
struct ResumeCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    RangeMode serverMode;
    long status;
    // What this one answer delivered: 900 - 400 = 500 bytes when the range is honoured, all 900
    // when it is ignored.
    std::size_t bytesReceived;
    std::string fileAfterwards;
};

// Takes the parameter through WithParamInterface because HttpTest already brings in testing::Test;
// deriving from TestWithParam as well would inherit that base twice.
class HttpResumeTest : public HttpTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(HttpResumeTest, AppendsTheAnswerToThePartialFile) {
    const auto& param = GetParam();
    const std::string body = Pattern(900);
    server.ServeBytes("/file", body, param.serverMode);
    // The 400 bytes kept occupy offsets 0 to 399, so the range asked for below starts at 400.
    WriteFile(Path("video.part"), body.substr(0, 400));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Append).SetHeader("Range", "bytes=400-");
    Run(request);

    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), param.status);
    EXPECT_EQ(request.BytesReceived(), param.bytesReceived) << "counts this request's bytes only";
    EXPECT_EQ(ReadFile(Path("video.part")), param.fileAfterwards);
    // Exactly one request with the header unchanged shows that the caller's range went out as
    // written and that an ignored range caused no second attempt.
    const auto received = server.RequestsTo("/file");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Header("Range"), "bytes=400-");
}

// The client does not judge a server that ignores the range: the file grows
// and verification later sees the wrong size.
INSTANTIATE_TEST_SUITE_P(Servers, HttpResumeTest,
                         ::testing::Values(ResumeCase{"HonoursRange", RangeMode::Honour, 206, 500, Pattern(900)},
                                           ResumeCase{"IgnoresRange", RangeMode::Ignore, 200, 900,
                                                      Pattern(400) + Pattern(900)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HttpErrorCase {
    const char* name;
    int status;
    // The complete text expected from Error(), with protocol version and reason phrase, not just
    // the code.
    const char* statusLine;
};

class HttpErrorTest : public HttpTest, public ::testing::WithParamInterface<HttpErrorCase> {};

// Append mode makes a leak visible: if the error page were written, it would follow the kept
// bytes. The page is not counted as received either, so BytesReceived stays 0 although the server
// sent a body.
TEST_P(HttpErrorTest, FailsWithTheStatusLineAndLeavesTheFileAlone) {
    const auto& param = GetParam();
    server.ServeStatus("/file", param.status, "an error page that must not reach the file");
    WriteFile(Path("video.part"), "kept bytes");
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Append);
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), param.status);
    EXPECT_EQ(request.Error(), param.statusLine);
    EXPECT_EQ(request.Failure(), HttpFailure::Status);
    EXPECT_EQ(ReadFile(Path("video.part")), "kept bytes");
    EXPECT_EQ(request.BytesReceived(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpErrorTest,
                         ::testing::Values(HttpErrorCase{"NotFound", 404, "HTTP/1.1 404 Not Found"},
                                           HttpErrorCase{"Unauthorized", 401, "HTTP/1.1 401 Unauthorized"},
                                           HttpErrorCase{"ServerError", 500, "HTTP/1.1 500 Internal Server Error"},
                                           HttpErrorCase{"Unavailable", 503, "HTTP/1.1 503 Service Unavailable"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is already complete: its 300 bytes end at offset 299, so a range from 300 asks for
// nothing that exists. The request fails and leaves the complete file as it was.
TEST_F(HttpRequestTest, RangeBeyondTheEndFailsWith416) {
    server.ServeBytes("/file", Pattern(300));
    WriteFile(Path("video.part"), Pattern(300));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Append).SetHeader("Range", "bytes=300-");
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), 416);
    EXPECT_EQ(request.Error(), "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_EQ(ReadFile(Path("video.part")), Pattern(300));
}

TEST_F(HttpRequestTest, RefusedConnectionFailsWithCurlsText) {
    std::string url;
    {
        // This server lives just long enough to supply a URL; once the block ends nothing should
        // be listening there, and the connection is refused.
        TestHttpServer gone;
        url = gone.Url("/file");
    }
    auto request = HttpRequest::Get(url);
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    // No response arrived, so there is no status code, and the failure counts as Transport rather
    // than Status.
    EXPECT_EQ(request.StatusCode(), std::nullopt);
    // Leaves out the first letter so that both "Connect" and "connect" in the message match.
    EXPECT_NE(request.Error().find("onnect"), std::string::npos) << request.Error();
    EXPECT_EQ(request.Failure(), HttpFailure::Transport);
}

TEST_F(HttpRequestTest, HttpsToAPlainServerFailsTheHandshake) {
    server.ServeBytes("/file", "plain");
    std::string url = server.Url("/file");
    // Swaps the four characters "http" for "https" and keeps host and port, so a TLS handshake
    // meets a server that speaks plain HTTP.
    url.replace(0, 4, "https");
    auto request = HttpRequest::Get(url);
    Run(request);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
}

TEST_F(HttpRequestTest, FollowsRedirectsAndKeepsOnlyTheFinalBody) {
    const std::string body = Pattern(1234);
    // Two hops cover both forms of target, a bare path and a full URL. The byte count checked
    // below is that of the last body alone, 1234.
    server.ServeRedirect("/old", "/middle", 301);
    server.ServeRedirect("/middle", server.Url("/new"), 302);
    server.ServeBytes("/new", body);
    auto request = HttpRequest::Get(server.Url("/old"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    Run(request);

    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), 200);
    EXPECT_EQ(ReadFile(Path("video.part")), body);
    EXPECT_EQ(request.BytesReceived(), body.size());
}

TEST_F(HttpRequestTest, RedirectLoopFails) {
    server.ServeRedirect("/loop", "/loop");
    auto request = HttpRequest::Get(server.Url("/loop"));
    Run(request);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    // Allows the first request plus ten followed redirects. The bound is an upper one, so giving
    // up earlier passes too.
    EXPECT_LE(server.RequestsTo("/loop").size(), 11u);
}

// The first request is ordinary HTTP and the server answers it; what must fail is following its
// Location to another protocol. Nothing from the target may end up in the file.
TEST_F(HttpRequestTest, RedirectToAnotherSchemeIsRefused) {
    for (const char* target : {"file:///etc/hostname", "ftp://127.0.0.1/file", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(target);
        server.ServeRedirect("/away", target);
        auto request = HttpRequest::Get(server.Url("/away"));
        request.SetBodyToFile(Path("video.part"), FileMode::Create);
        Run(request);
        EXPECT_FALSE(request.Succeeded());
        EXPECT_NE(request.Error(), "");
        EXPECT_EQ(ReadFile(Path("video.part")), "");
    }
}

TEST_F(HttpRequestTest, UrlWithAnotherSchemeIsRefused) {
    // The last entry has no scheme at all and must fail with a message just like the unsupported
    // ones.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/file", "dict://127.0.0.1/x", "not a url"}) {
        SCOPED_TRACE(url);
        auto request = HttpRequest::Get(url);
        Run(request);
        EXPECT_FALSE(request.Succeeded());
        EXPECT_EQ(request.Body(), "");
        EXPECT_NE(request.Error(), "");
    }
}

TEST_F(HttpRequestTest, PostSendsBodyAndHeadersExactly) {
    server.ServeStatus("/api/report", 200, "ok");
    // The body holds a two-byte UTF-8 character and a zero byte. The zero is added as a separate
    // one-character string because a string built from a literal would end there; the text after
    // it is lost if the length is ever taken from a C string.
    const std::string body = std::string("{\"slot\":4,\"text\":\"\xC3\xB6\"}") + std::string(1, '\0') + "tail";
    auto request = HttpRequest::Post(server.Url("/api/report"), body);
    request.SetHeader("Content-Type", "application/json")
        .SetHeader("Authorization", "Bearer secret-token")
        .SetHeader("X-Device-Id", "device-42");
    Run(request);

    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.Body(), "ok");
    const auto received = server.RequestsTo("/api/report");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].Header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(received[0].Header("X-Device-Id"), "device-42");
}

TEST_F(HttpRequestTest, GetSendsQueryAsWritten) {
    server.ServeBytes("/api/manifest", "{}");
    auto request = HttpRequest::Get(server.Url("/api/manifest?experience=a+b%C3%B6"));
    Run(request);
    const auto received = server.RequestsTo("/api/manifest");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    // Neither the plus sign nor the percent escapes may be decoded or escaped a second time on the
    // way.
    EXPECT_EQ(received[0].query, "experience=a+b%C3%B6");
}

TEST_F(HttpRequestTest, SettingAHeaderAgainReplacesItWhateverItsCase) {
    server.ServeBytes("/file", "x");
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetHeader("X-Device-Id", "first").SetHeader("x-device-id", "second");
    Run(request);
    const auto received = server.RequestsTo("/file");
    ASSERT_EQ(received.size(), 1u);
    // Counts both spellings, since looking up one value by name would not reveal that the header
    // had been sent twice.
    const auto count = std::ranges::count_if(
        received[0].headers, [](const auto& h) { return h.first == "X-Device-Id" || h.first == "x-device-id"; });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(received[0].Header("X-Device-Id"), "second");
}

// Covers a line break in a value and three names that are not valid: one with a space, an empty
// one and one with a colon. SetHeader reports nothing here; the refusal shows as a failed request
// after Run.
TEST_F(HttpRequestTest, HeaderThatWouldInjectLinesIsRefusedWithoutEchoingIt) {
    server.ServeBytes("/file", "x");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"Authorization", "Bearer secret\r\nX-Evil: 1"}, {"Bad Name", "v"}, {"", "v"}, {"A:B", "v"}}) {
        SCOPED_TRACE(name);
        auto request = HttpRequest::Get(server.Url("/file"));
        request.SetHeader(name, value);
        Run(request);
        EXPECT_FALSE(request.Succeeded());
        EXPECT_EQ(request.Error().find("secret"), std::string::npos) << "header values carry credentials";
    }
    // Checked once after all four cases: the refusal comes before anything is sent, so the server
    // saw none of them.
    EXPECT_TRUE(server.RequestsTo("/file").empty());
}

TEST_F(HttpRequestTest, TimeLimitEndsAStalledRequestAndKeepsTheFile) {
    // Announces a body of 1000 bytes but delivers 100 and then stalls, so the time limit is what
    // ends the request.
    server.ServeStall("/file", Pattern(1000), 100);
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create).SetTimeout(std::chrono::milliseconds(200));
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    // The bytes that arrived before the limit stay in the file, which is what makes a later resume
    // possible.
    EXPECT_EQ(ReadFile(Path("video.part")), Pattern(100));
}

TEST_F(HttpRequestTest, ConnectionDroppedMidBodyFails) {
    // Uses a server of its own, held by pointer, so that it can be destroyed while the request is
    // still running.
    auto dropping = std::make_unique<TestHttpServer>();
    dropping->ServeStall("/file", Pattern(1000), 100);
    auto request = HttpRequest::Get(dropping->Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    request.Send(client);
    // Waits until the 100 bytes have arrived; dropping the server sooner could fail the connection
    // itself instead of cutting the body short.
    ASSERT_TRUE(Eventually([&] { return request.BytesReceived() == 100; }));
    dropping.reset();

    ASSERT_TRUE(WaitDone(request));
    EXPECT_FALSE(request.Succeeded()) << "an incomplete body is no success";
    EXPECT_NE(request.Error(), "");
    EXPECT_EQ(ReadFile(Path("video.part")), Pattern(100));
}

TEST_F(HttpRequestTest, FileThatCannotBeOpenedFailsClearly) {
    server.ServeBytes("/file", "abc");
    // Create makes a missing file but not a missing folder, so opening fails. The message must
    // name the full path, and the failure counts as Storage although the server was ready to
    // answer.
    const auto missing = Path("no-such-folder") / "video.part";
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(missing, FileMode::Create);
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error().find(missing.string()), std::string::npos) << request.Error();
    EXPECT_EQ(request.Failure(), HttpFailure::Storage);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// On Linux /dev/full can be opened but refuses every write with "no space left", so this reaches
// the write error rather than the open error. Systems without the device skip the test.
TEST_F(HttpRequestTest, FailedWriteFails) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    server.ServeBytes("/file", Pattern(4000));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile("/dev/full", FileMode::Append);
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error().find("No space left"), std::string::npos) << request.Error();
    EXPECT_EQ(request.Failure(), HttpFailure::Storage);
}

TEST_F(HttpRequestTest, AFileSizeLimitFailsTheWriteAsStorage) {
    server.ServeBytes("/file", Pattern(4000));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    {
        // The limit of 1000 lies below the 4000-byte body, so a write fails partway. The block
        // confines the limit to the transfer, leaving the checks outside it.
        const FileSizeLimit limit(1000);
        Run(request);
    }
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.Failure(), HttpFailure::Storage);
    EXPECT_NE(request.Error().find("File too large"), std::string::npos) << request.Error();
}

struct BodyLimitCase {
    const char* name;
    std::size_t bodySize;
    bool toFile;
    bool succeeds;
};

// Runs the same limit against both targets, memory and file, as the case's toFile selects.
class HttpBodyLimitTest : public HttpTest, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(HttpBodyLimitTest, ABodyPastTheLimitFailsBeforeMoreIsKept) {
    // The limit is inclusive: a body of 100000 bytes succeeds and one of 100001 fails. In pieces
    // of 16384, six make 98304 bytes, so the seventh is the one that reaches or passes the limit.
    constexpr std::uint64_t kLimit = 100000;
    const auto& param = GetParam();
    // Sent in small pieces, so the limit is passed in the middle of the body.
    server.ServeDrip("/file", Pattern(param.bodySize), 16384, std::chrono::milliseconds(0));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetMaxBodyBytes(kLimit);
    if (param.toFile) {
        request.SetBodyToFile(Path("video.part"), FileMode::Create);
    }
    Run(request);

    EXPECT_EQ(request.Succeeded(), param.succeeds) << request.Error();
    // Holds for failures too: the piece that would pass the limit must not push the count beyond
    // it.
    EXPECT_LE(request.BytesReceived(), kLimit);
    if (param.succeeds) {
        EXPECT_EQ(request.Failure(), HttpFailure::None);
        EXPECT_EQ(param.toFile ? ReadFile(Path("video.part")) : request.Body(), Pattern(param.bodySize));
    } else {
        EXPECT_EQ(request.Failure(), HttpFailure::BodyLimit);
        EXPECT_EQ(request.Error(), "response body larger than 100000 bytes");
        if (param.toFile) {
            // A failed transfer may leave a partial file, but it must not have grown past the
            // limit.
            EXPECT_LE(std::filesystem::file_size(Path("video.part")), kLimit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HttpBodyLimitTest,
                         ::testing::Values(BodyLimitCase{"ExactlyTheLimitInMemory", 100000, false, true},
                                           BodyLimitCase{"OneByteMoreInMemory", 100001, false, false},
                                           BodyLimitCase{"FarMoreInMemory", 3000000, false, false},
                                           BodyLimitCase{"ExactlyTheLimitToAFile", 100000, true, true},
                                           BodyLimitCase{"FarMoreToAFile", 3000000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpRequestTest, ManyRequestsRunSideBySide) {
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 24; ++i) {
        const std::string path = "/file" + std::to_string(i);
        // Each body has a different length, from 1000 to 1023 bytes, so an answer delivered to the
        // wrong request would be noticed.
        server.ServeBytes(path, Pattern(1000 + i));
        requests.push_back(HttpRequest::Get(server.Url(path)));
    }
    // Sending starts once all the requests are built, so that they overlap; the loop below waits
    // in index order, whichever finishes first.
    for (auto& request : requests) {
        request.Send(client);
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(WaitDone(requests[i]));
        EXPECT_TRUE(requests[i].Succeeded()) << requests[i].Error();
        EXPECT_EQ(requests[i].Body(), Pattern(1000 + i));
    }
}

TEST_F(HttpRequestTest, MovedHandleKeepsTheRequest) {
    server.ServeBytes("/file", "moved");
    auto first = HttpRequest::Get(server.Url("/file"));
    first.Send(client);
    // Moves the handle after Send, possibly in mid-transfer. The result must then be reached
    // through the new handle, and the old one is not used again.
    HttpRequest second = std::move(first);
    ASSERT_TRUE(WaitDone(second));
    EXPECT_TRUE(second.Succeeded());
    EXPECT_EQ(second.Body(), "moved");
}

TEST_F(HttpRequestTest, DefaultClientServesRequests) {
    server.ServeBytes("/file", "default");
    auto request = HttpRequest::Get(server.Url("/file"));
    // Send without an argument does not use the fixture's client, yet the request must complete in
    // the same way.
    request.Send();
    ASSERT_TRUE(WaitDone(request));
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.Body(), "default");
}

}  // namespace

}  // namespace obl::test
