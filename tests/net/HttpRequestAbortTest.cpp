/*
 * Ends requests at chosen moments (in the handshake, mid-body, before sending, after success, by
 * destroying the handle or the client) and checks what is left behind. The test server either
 * stops after a set number of bytes or sends small pieces with pauses, which holds a request at a
 * known point. Eventually waits for that point before the test acts. Comparisons of partial files
 * rely on a short Pattern being the start of a longer one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/net/HttpTestFixture.h"
#include "tests/support/SilentListener.h"

namespace obl::test {

namespace {

using FileMode = HttpRequest::FileMode;

class HttpRequestAbortTest : public HttpTest {};

TEST_F(HttpRequestAbortTest, BytesReceivedGrowsWhileTheBodyArrives) {
    server.ServeStall("/file", Pattern(1000), 300);
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    request.Send(client);

    // The server stops after 300 bytes, so the count stands still there and can be compared for
    // equality.
    ASSERT_TRUE(Eventually([&] { return request.BytesReceived() == 300; }));
    EXPECT_FALSE(request.IsDone());
    server.ReleaseStalls();
    ASSERT_TRUE(WaitDone(request));
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.BytesReceived(), 1000u);
    EXPECT_EQ(ReadFile(Path("video.part")), Pattern(1000));
}

TEST_F(HttpRequestAbortTest, NothingIsWrittenAfterAbortReturns) {
    const std::string body = Pattern(400000);
    // 400 pieces with 1 ms between them take some 400 ms, so most of the body is still to come
    // when the abort falls after about 5000 bytes.
    server.ServeDrip("/file", body, 1000, std::chrono::milliseconds(1));
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    request.Send(client);
    ASSERT_TRUE(Eventually([&] { return request.BytesReceived() >= 5000; }));

    request.Abort();
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.Error(), "request aborted");
    EXPECT_EQ(request.Failure(), HttpFailure::Aborted);
    // Read straight after Abort returns, with no wait: the count and the file must already agree
    // and be final.
    const auto sizeAtAbort = std::filesystem::file_size(Path("video.part"));
    EXPECT_EQ(sizeAtAbort, request.BytesReceived());
    EXPECT_LT(sizeAtAbort, body.size());

    // The server would go on sending for a while; the file must not notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::filesystem::file_size(Path("video.part")), sizeAtAbort);
    EXPECT_EQ(ReadFile(Path("video.part")), body.substr(0, sizeAtAbort));
}

TEST_F(HttpRequestAbortTest, AbortedPartialFileCanBeResumedAtOnce) {
    const std::string body = Pattern(2000);
    server.ServeStall("/stall", body, 700);
    server.ServeBytes("/file", body);
    auto first = HttpRequest::Get(server.Url("/stall"));
    first.SetBodyToFile(Path("video.part"), FileMode::Create);
    first.Send(client);
    ASSERT_TRUE(Eventually([&] { return first.BytesReceived() == 700; }));
    first.Abort();
    server.ReleaseStalls();

    auto second = HttpRequest::Get(server.Url("/file"));
    // Opening the same file for appending works only if the aborted request has stopped writing to
    // it. The 700 bytes kept and the 1300 from offset 700 make up the 2000.
    second.SetBodyToFile(Path("video.part"), FileMode::Append).SetHeader("Range", "bytes=700-");
    Run(second);
    EXPECT_TRUE(second.Succeeded());
    EXPECT_EQ(ReadFile(Path("video.part")), body);
}

TEST_F(HttpRequestAbortTest, AHandshakeThatNeverEndsRunsUntilTheCallerAbortsItWithItsReason) {
    // No limit of the client's own: a caller that keeps time on its own
    // clock ends the request and names why.
    SilentListener silent;
    auto request = HttpRequest::Get(silent.HttpsUrl("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    request.Send(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(request.IsDone());

    // The text is only the caller's reason and nothing here waits 30 s. It replaces the default
    // message, while the failure kind stays Aborted.
    request.Abort("timed out after 30 s");
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.Failure(), HttpFailure::Aborted);
    EXPECT_EQ(request.Error(), "timed out after 30 s");
    EXPECT_EQ(request.BytesReceived(), 0u);
}

TEST_F(HttpRequestAbortTest, AbortAfterSuccessChangesNothing) {
    server.ServeBytes("/file", "done");
    auto request = HttpRequest::Get(server.Url("/file"));
    Run(request);
    request.Abort();
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.Body(), "done");
    EXPECT_EQ(request.Error(), "");
}

TEST_F(HttpRequestAbortTest, AbortingAnUnsentRequestNeverSendsIt) {
    server.ServeBytes("/file", "x");
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    // Aborted before Send, so Send must leave the request finished and failed instead of queueing
    // it.
    request.Abort();
    request.Send(client);
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.Succeeded());

    // A request sent afterwards proves the worker has looked at its queue.
    auto probe = HttpRequest::Get(server.Url("/file"));
    Run(probe);
    // The one request seen is the probe's. The missing file shows that the aborted one did not
    // even open its target.
    EXPECT_EQ(server.RequestsTo("/file").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Path("video.part")));
}

TEST_F(HttpRequestAbortTest, DestroyingARunningRequestIsSafe) {
    server.ServeDrip("/drip", Pattern(200000), 500, std::chrono::milliseconds(1));
    server.ServeStall("/stall", Pattern(1000), 10);
    for (int i = 0; i < 10; ++i) {
        // An optional lets the handle be destroyed at a chosen line. The rounds share one file, so
        // a destroyed request that went on writing would meet the next round's.
        std::optional<HttpRequest> drip(HttpRequest::Get(server.Url("/drip")));
        drip->SetBodyToFile(Path("drip.part"), FileMode::Create);
        drip->Send(client);
        std::optional<HttpRequest> stall(HttpRequest::Get(server.Url("/stall")));
        stall->Send(client);
        // Destroy at different moments: before, during and after the first bytes.
        if (i % 3 == 1) {
            Eventually([&] { return drip->BytesReceived() > 0; });
        }
        if (i % 3 == 2) {
            Eventually([&] { return stall->BytesReceived() > 0; });
        }
        drip.reset();
        stall.reset();
    }
    server.ReleaseStalls();
    server.ServeBytes("/file", "still fine");
    // The client has to stay usable after twenty handles were destroyed under it.
    auto probe = HttpRequest::Get(server.Url("/file"));
    Run(probe);
    EXPECT_TRUE(probe.Succeeded());
    EXPECT_EQ(probe.Body(), "still fine");
}

TEST_F(HttpRequestAbortTest, DestroyingTheClientFailsItsRunningRequests) {
    server.ServeStall("/file", Pattern(1000), 50);
    // A client of the test's own, since the fixture's must outlive the test body.
    auto own = std::make_unique<HttpClient>();
    auto request = HttpRequest::Get(server.Url("/file"));
    request.SetBodyToFile(Path("video.part"), FileMode::Create);
    request.Send(*own);
    ASSERT_TRUE(Eventually([&] { return request.BytesReceived() == 50; }));

    own.reset();
    // The handle outlives its client and can still be read: shutting down finishes the request
    // with an error and leaves the 50 bytes in the file.
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.Succeeded());
    EXPECT_EQ(request.Error(), "HTTP client shut down");
    EXPECT_EQ(ReadFile(Path("video.part")), Pattern(50));
    // Aborting must also be harmless when the client is gone.
    request.Abort();
}

}  // namespace

}  // namespace obl::test
