// The content-server client: request URLs, credentials and where the token
// may go, the manifest fetch and its failures, transfer reports.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/content/ContentFixture.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TestHttpServer.h"

namespace obl {
namespace {

using namespace std::chrono_literals;
using Access = VideoDownloaderSeam;
using test::TestHttpServer;

// Drives the downloader's manifest fetch and its reports against a local test server and checks
// URLs, headers, results and log lines. The fixture points the downloader at that server with this
// token; Fetch and SendReport start a routine and step frames until it ends, while the HTTP work
// runs on a real thread. Tests that need a routine in mid-flight start it themselves and step by
// hand. A failed fetch calls back with no manifest and logs an error, whereas a failed report
// leaves no trace in the log. The token's text is searched for in the log wherever it could leak.
constexpr const char* kToken = "geheim-4711";

class ServerClientTest : public test::ContentTest {
protected:
    ServerClientTest() {
        // The server is a member and so already listening when the constructor's body asks for its
        // address.
        downloader->baseUrl = server.BaseUrl();
        downloader->apiToken = kToken;
    }

    // An empty manifest alone could mean a callback with nothing or no callback at all; the count
    // tells the two apart.
    struct FetchResult {
        int calls = 0;
        std::optional<VideoManifest> manifest;
    };

    /// Frames until the routine ends; each frame lets a little real time
    /// pass, since the HTTP worker is a real thread.
    bool RunToEnd(const RoutineHandle& h) {
        return RunUntil(
            [&] {
                if (!h.IsRunning()) {
                    return true;
                }
                std::this_thread::sleep_for(1ms);
                return false;
            },
            10000);
    }

    FetchResult Fetch(std::string id = "oefen") {
        FetchResult fetch;
        // The callback writes to a local by reference, which holds because the routine is run to
        // its end before Fetch returns.
        const RoutineHandle h = downloader->StartRoutine(
            Access::FetchManifest(*downloader, std::move(id), [&fetch](std::optional<VideoManifest> m) {
                ++fetch.calls;
                fetch.manifest = std::move(m);
            }));
        EXPECT_TRUE(RunToEnd(h));
        return fetch;
    }

    // Experience "schule" and slot 4 are fixed here; the tests that compare bodies repeat them.
    void SendReport(std::string ereignis, std::int64_t bytes, std::int64_t dauerMs, std::optional<std::string> fehler) {
        const RoutineHandle h = downloader->StartRoutine(
            Access::Report(*downloader, "schule", 4, std::move(ereignis), bytes, dauerMs, std::move(fehler)));
        EXPECT_TRUE(RunToEnd(h));
    }

    /// A URL on which nothing listens: a server that has gone again.
    static std::string DeadBaseUrl() {
        // The server gets a real port and gives it up on return, after its URL has been copied
        // out.
        TestHttpServer gone;
        return gone.BaseUrl();
    }

    /// The callback got none once, and one error with `prefix` and a reason.
    void ExpectNoManifestAndOneError(const FetchResult& fetch, const std::string& prefix) const {
        EXPECT_EQ(fetch.calls, 1);
        EXPECT_FALSE(fetch.manifest.has_value());
        const auto errors = log.Messages(LogLevel::Error);
        // Guards errors[0]. In a helper, ASSERT leaves only the helper, and the calling test goes
        // on.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        EXPECT_GT(errors[0].size(), prefix.size()) << "with the reason";
    }

    bool AnyLogMentionsToken() const {
        // Looks through messages of every level, not only errors.
        for (const auto& m : log.Messages()) {
            if (m.find(kToken) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TestHttpServer server;
};

VideoManifest TwoSlots() {
    VideoManifest m;
    // The second slot leaves two of its texts empty, so comparing a parsed copy covers empty
    // values as well as filled ones.
    m.slots.push_back({1, "Ofen innen", "https://cdn.example/1.mp4", "ofen1.mp4", 734, "AB12"});
    m.slots.push_back({2, "", "https://cdn.example/2.mp4", "ofen2.mp4", 512, ""});
    return m;
}

// --- URLs ------------------------------------------------------------------------

TEST_F(ServerClientTest, BaseDropsEveryTrailingSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.example", "https://h.example"},
        {"https://h.example/", "https://h.example"},
        {"https://h.example///", "https://h.example"},
        {"https://h.example/obl/", "https://h.example/obl"},
        {"https://h.example//obl//", "https://h.example//obl"},
        {"///", ""},
        {"", ""},
    };
    for (const auto& [base, expected] : cases) {
        SCOPED_TRACE(base);
        downloader->baseUrl = base;
        EXPECT_EQ(Access::Base(*downloader), expected);
    }
}

TEST_F(ServerClientTest, TrailingSlashesAndAPathPrefixGiveTheSameRequestPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/api/manifest"},         {"/", "/api/manifest"},          {"///", "/api/manifest"},
        {"/obl", "/obl/api/manifest"}, {"/obl//", "/obl/api/manifest"},
    };
    for (const auto& [suffix, path] : cases) {
        SCOPED_TRACE(suffix);
        server.ServeBytes(path, TwoSlots().ToJson());
        downloader->baseUrl = server.BaseUrl() + suffix;
        const FetchResult fetch = Fetch();
        EXPECT_EQ(fetch.manifest, TwoSlots());
        // The first three suffixes lead to the same path, so the list grows from case to case and
        // only its last entry belongs to this one.
        const auto got = server.RequestsTo(path);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().method, "GET");
        EXPECT_EQ(got.back().query, "experience=oefen");
    }
    // Five cases make five requests. A request to a wrong path would add to the total without
    // showing in the lists above.
    EXPECT_EQ(server.Requests().size(), std::size(cases)) << "no request went anywhere else";
}

TEST_F(ServerClientTest, TheExperienceIdIsFormEscapedInTheQuery) {
    // A blank becomes '+', "ö" its two UTF-8 bytes C3 B6, and '&', '=' and '#' are escaped because
    // unescaped they would end the value or start another parameter.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "experience=a+b"},
        {"öfen", "experience=%C3%B6fen"},
        {"x&slot=1#y", "experience=x%26slot%3D1%23y"},
    };
    // An empty body is enough, since only the requests matter here, and it logs nothing.
    server.ServeBytes("/api/manifest", "");
    for (const auto& [id, query] : cases) {
        Fetch(id);
    }
    const auto got = server.RequestsTo("/api/manifest");
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Each Fetch ends before the next begins, so the requests stand in the order of the cases.
        EXPECT_EQ(got[i].query, cases[i].second) << cases[i].first;
    }
}

// --- credentials -------------------------------------------------------------------

TEST_F(ServerClientTest, EveryRequestCarriesTheBearerTokenAndTheDeviceId) {
    server.ServeBytes("/api/manifest", "");
    server.ServeStatus("/api/report", 204);
    // One GET and one POST, so both kinds of request are covered by the same header checks.
    Fetch();
    SendReport("done", 1, 1, std::nullopt);
    const auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& r : got) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kToken);
        EXPECT_EQ(r.Header("X-Device-Id"), downloader->DeviceId());
    }
    // Without this, a missing id that was sent as an empty header would also pass the comparison
    // above.
    EXPECT_FALSE(downloader->DeviceId().empty());
    EXPECT_FALSE(AnyLogMentionsToken());
}

TEST_F(ServerClientTest, AnEmptyTokenStillSendsTheAuthorizationHeader) {
    downloader->apiToken.clear();
    server.ServeBytes("/api/manifest", "");
    Fetch();
    const auto got = server.RequestsTo("/api/manifest");
    ASSERT_EQ(got.size(), 1u);
    // The wire carries "Bearer "; HTTP drops trailing blanks of a value.
    EXPECT_EQ(got[0].Header("Authorization"), "Bearer");
}

TEST(TokenPolicyTest, TheTokenTravelsOnlyEncryptedOrToThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://content.obl.example/api/manifest", true},
        {"HTTPS://Content.OBL.example", true},
        {"https://10.0.0.5:8443/x", true},
        {"http://127.0.0.1:8080/api/report", true},
        {"http://127.250.3.9/", true},
        {"http://localhost:9000/", true},
        {"http://LocalHost/", true},
        {"HTTP://127.0.0.1/", true},
        {"http://[::1]:9000/", true},
        {"http://nutzer:pw@127.0.0.1/", true},
        {"http://content.obl.example/api/manifest", false},
        {"http://10.0.0.5/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"http://127.0.0.1:80@evil.example/", false},
        {"http://evil.example#@127.0.0.1/", false},
        {"http://evil.example/?zurueck=http://127.0.0.1/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"content.obl.example/api", false},
        {"//127.0.0.1/", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [url, may] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Access::MaySendToken(url), may);
    }
}

TEST_F(ServerClientTest, PlainHttpToAnotherHostGetsNoTokenAndOneWarning) {
    // An IPv4 address in IPv6 form reaches our loopback server but does not
    // count as loopback, so it stands for a foreign host here.
    downloader->baseUrl = "http://[::ffff:127.0.0.1]:" + std::to_string(server.Port());
    server.ServeBytes("/api/manifest", "");
    server.ServeStatus("/api/report", 204);
    Fetch();
    // Where the mapped address cannot be reached, the first fetch leaves no request, and the rest
    // would have nothing to check.
    if (server.Requests().empty()) {
        GTEST_SKIP() << "no IPv6 sockets here";
    }
    // Two more requests after the first, so that a warning per request would show up as three.
    Fetch();
    SendReport("done", 1, 1, std::nullopt);

    const auto got = server.Requests();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& r : got) {
        EXPECT_FALSE(r.Header("Authorization").has_value());
        EXPECT_EQ(r.Header("X-Device-Id"), downloader->DeviceId());
    }
    // The warning names the host alone, without port or path.
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{
                  "Zugangsschlüssel wird nicht über unverschlüsseltes HTTP gesendet: [::ffff:127.0.0.1]"});
    EXPECT_FALSE(AnyLogMentionsToken());
}

TEST_F(ServerClientTest, TheTokenAppearsInNoLogLineOnAnyFailure) {
    downloader->apiToken = kToken;
    // The server sends the token back in its error body, so a log line quoting the body would give
    // it away.
    server.ServeStatus("/api/manifest", 401, std::string("falscher Schlüssel ") + kToken);
    Fetch();
    server.ServeBytes("/api/manifest", "kaputt");
    Fetch();
    downloader->baseUrl = DeadBaseUrl();
    Fetch();
    const std::string dead = DeadBaseUrl();
    // Here the token is the password within the URL, so an error text that repeats the address
    // would show it. The substr cuts off the scheme, which is put back in front of the user name.
    downloader->baseUrl = "http://nutzer:" + std::string(kToken) + "@" + dead.substr(std::string("http://").size());
    Fetch();
    // The refused token is one error more.
    EXPECT_EQ(log.Count(LogLevel::Error), 5);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Zugangsschlüssel vom Server abgelehnt (HTTP 401)"));
    EXPECT_FALSE(AnyLogMentionsToken());
}

// --- manifest ------------------------------------------------------------------------

TEST_F(ServerClientTest, AManifestArrivesParsedAndWithoutALog) {
    server.ServeBytes("/api/manifest", TwoSlots().ToJson());
    const FetchResult fetch = Fetch();
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_EQ(fetch.manifest, TwoSlots());
    // Success is silent at every level, not only free of errors.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ServerClientTest, AnEmptyBodyGivesNoManifestAndNoLog) {
    server.ServeBytes("/api/manifest", "");
    const FetchResult fetch = Fetch();
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_FALSE(fetch.manifest.has_value());
    // An empty answer is treated as having no manifest, not as an unreadable one, which would log
    // an error.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ServerClientTest, AnHttpErrorIsLoggedWithItsStatusLine) {
    const std::pair<int, const char*> cases[] = {
        {404, "Manifest nicht erreichbar: HTTP/1.1 404 Not Found"},
        {500, "Manifest nicht erreichbar: HTTP/1.1 500 Internal Server Error"},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        log.Clear();
        // The body is a manifest that would parse, so only the status can be the reason for
        // turning it down.
        server.ServeStatus("/api/manifest", status, TwoSlots().ToJson());
        const FetchResult fetch = Fetch();
        EXPECT_EQ(fetch.calls, 1);
        EXPECT_FALSE(fetch.manifest.has_value()) << "an error page is no manifest, whatever it holds";
        EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{text});
    }
}

TEST_F(ServerClientTest, AnUnreachableServerIsLogged) {
    downloader->baseUrl = DeadBaseUrl();
    ExpectNoManifestAndOneError(Fetch(), "Manifest nicht erreichbar: ");
}

TEST_F(ServerClientTest, ABodyTheReaderRejectsGivesNoManifestAndAnError) {
    // Not only broken JSON is rejected. The last three are well-formed, but have a list at the
    // top, a text as slot number, and an object where the list of slots belongs.
    const char* bodies[] = {
        "<html>Wartung</html>", "{\"slots\":[", "[]", "{\"slots\":[{\"slot\":\"eins\"}]}", "{\"slots\":{}}",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // The helper expects exactly one error, so those of earlier bodies have to go first.
        log.Clear();
        server.ServeBytes("/api/manifest", body);
        ExpectNoManifestAndOneError(Fetch(), "Manifest unlesbar: ");
    }
}

TEST_F(ServerClientTest, AManifestBodyPastSixteenMebibytesIsUnreadable) {
    // Valid JSON all the way, so only its size can make it unreadable.
    std::string huge = TwoSlots().ToJson();
    // Inserted just before the closing brace, which keeps the object valid. The padding alone is
    // 16777216 characters, so the whole is past the limit.
    huge.insert(huge.size() - 1, ",\"padding\":\"" + std::string(16U * 1024U * 1024U, 'x') + "\"");
    server.ServeBytes("/api/manifest", huge);
    const FetchResult fetch = Fetch();
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_FALSE(fetch.manifest.has_value());
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Manifest unlesbar: response body larger than 16777216 bytes"});
}

TEST_F(ServerClientTest, AManifestOfSixteenMebibytesIsStillRead) {
    std::string big = TwoSlots().ToJson();
    const std::string prefix = ",\"padding\":\"";
    // The padding is what remains of 16 MiB after the JSON, the prefix and the one closing quote,
    // so the body hits the limit exactly. Together with the test above this pins the limit as
    // inclusive.
    big.insert(big.size() - 1, prefix + std::string(16U * 1024U * 1024U - big.size() - prefix.size() - 1, 'x') + "\"");
    ASSERT_EQ(big.size(), 16U * 1024U * 1024U);
    server.ServeBytes("/api/manifest", big);
    EXPECT_EQ(Fetch().manifest, TwoSlots());
    EXPECT_TRUE(log.Entries().empty());
}

/// Where a request can hang: a TLS handshake that never ends (a listener
/// that accepts and never speaks), or a server that stops mid-body.
enum class Stall { Handshake, Body };

struct TimeLimitCase {
    const char* name;
    Stall stall;
};

// Each test runs once per way of hanging, with the same expectations, because the limit covers the
// request as a whole and not a single phase.
class ServerClientTimeLimitTest : public ServerClientTest, public ::testing::WithParamInterface<TimeLimitCase> {
protected:
    /// Points the downloader at a server that hangs in the chosen way.
    void Hang(const std::string& path) {
        // Nothing is served in this case: the client waits in the TLS handshake and never gets to
        // send the path.
        if (GetParam().stall == Stall::Handshake) {
            downloader->baseUrl = silent.HttpsUrl();
            return;
        }
        // The status line and five bytes, then silence (for any method).
        server.On("*", path, [free = released](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [free](std::size_t, httplib::DataSink& sink) {
                sink.write("{\"slo", 5);
                // Ends when the flag is set, or after 5000 sleeps of 1 ms so that a failed test
                // cannot block for good.
                for (int i = 0; i < 5000 && !free->load(); ++i) {
                    std::this_thread::sleep_for(1ms);
                }
                // Returning false makes the server break off the answer instead of completing it.
                return false;
            });
        });
    }
    // Runs before the base class takes its server down, so a handler that is still looping is told
    // to stop first.
    ~ServerClientTimeLimitTest() override { released->store(true); }
    /// Runs frames of half a second of real time until `seconds` have passed.
    void Wait(double seconds) {
        // 29.5 s are 59 frames of 0.5 s. Each also sleeps 1 ms so that the HTTP thread gets to
        // work, and the small tolerance keeps a rounding error from adding a frame.
        const double end = clock().Now() + seconds;
        while (clock().Now() + 1e-9 < end) {
            Step(0.5);
            std::this_thread::sleep_for(1ms);
        }
    }

    test::SilentListener silent;
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
};

TEST_P(ServerClientTimeLimitTest, AManifestRequestEndsAfterThirtySecondsWhereverItHangs) {
    Hang("/api/manifest");
    FetchResult fetch;
    const RoutineHandle h =
        downloader->StartRoutine(Access::FetchManifest(*downloader, "oefen", [&fetch](std::optional<VideoManifest> m) {
            ++fetch.calls;
            fetch.manifest = std::move(m);
        }));
    // Stops half a second short of the limit; the next second carries the clock past it to 30.5 s.
    Wait(29.5);
    EXPECT_TRUE(h.IsRunning()) << "30 s for the whole request, connecting included";
    EXPECT_TRUE(log.Entries().empty());

    Wait(1.0);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_FALSE(fetch.manifest.has_value());
    // Both ways of hanging give the same text, though in one of them part of the body had already
    // arrived.
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Manifest nicht erreichbar: timed out after 30 s"});
}

TEST_P(ServerClientTimeLimitTest, AReportIsAbandonedSilentlyAfterFifteenSecondsWhereverItHangs) {
    Hang("/api/report");
    const RoutineHandle h = downloader->StartRoutine(Access::Report(*downloader, "oefen", 1, "done", 1, 1, {}));
    // Half a second before the 15 s limit, then half a second beyond it.
    Wait(14.5);
    EXPECT_TRUE(h.IsRunning());
    Wait(1.0);
    EXPECT_FALSE(h.IsRunning());
    // Unlike the manifest fetch, a report that runs out of time logs no error.
    EXPECT_TRUE(log.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerClientTimeLimitTest,
                         ::testing::Values(TimeLimitCase{"TlsHandshakeNeverEnds", Stall::Handshake},
                                           TimeLimitCase{"ServerStopsMidAnswer", Stall::Body}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerClientTest, StoppingTheFetchAbortsTheRequestWithoutAnAnswer) {
    server.ServeStall("/api/manifest", TwoSlots().ToJson(), 5);
    int calls = 0;
    RoutineHandle h = downloader->StartRoutine(
        Access::FetchManifest(*downloader, "oefen", [&](const std::optional<VideoManifest>&) { ++calls; }));
    // The request must have reached the server before the stop; otherwise the test might only show
    // that a request which was never sent gets no answer.
    ASSERT_TRUE(server.WaitForStalled(1));
    Step();
    EXPECT_TRUE(h.IsRunning());
    h.Stop();
    Step();
    EXPECT_FALSE(h.IsRunning());
    server.ReleaseStalls();
    // After the server lets go, some frames pass in which a late answer could still come through.
    // The callback must stay uncalled.
    RunFor(0.1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Entries().empty());
}

// --- reports ---------------------------------------------------------------------------

TEST_F(ServerClientTest, AReportIsPostedAsJsonWithItsHeaders) {
    server.ServeStatus("/obl/api/report", 204);
    // The doubled slash at the end must not reach the path: both reports have to arrive at
    // /obl/api/report.
    downloader->baseUrl = server.BaseUrl() + "/obl//";
    SendReport("done", 734, 1250, std::nullopt);
    SendReport("failed", 0, 812, "Download fehlgeschlagen nach 4 Versuchen");

    const auto got = server.RequestsTo("/obl/api/report");
    ASSERT_EQ(got.size(), 2u);
    // A report without an error text carries an empty string there, as the last value shows.
    VideoDownloader::ReportBody done{downloader->DeviceId(), "schule", 4, "done", 734, 1250, ""};
    VideoDownloader::ReportBody failed{
        downloader->DeviceId(), "schule", 4, "failed", 0, 812, "Download fehlgeschlagen nach 4 Versuchen"};
    EXPECT_EQ(got[0].body, done.ToJson());
    EXPECT_EQ(got[1].body, failed.ToJson());
    for (const auto& r : got) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kToken);
        EXPECT_EQ(r.Header("X-Device-Id"), downloader->DeviceId());
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ServerClientTest, AReportEndsSilentlyWhateverTheServerDoes) {
    server.ServeStatus("/api/report", 500, "kaputt");
    SendReport("done", 1, 1, std::nullopt);
    // One request for one report: the routine does not try again after a 500.
    EXPECT_EQ(server.RequestsTo("/api/report").size(), 1u);

    // With no server at all there is not even a status, and the report still has to end without a
    // log line.
    downloader->baseUrl = DeadBaseUrl();
    SendReport("failed", 0, 1, "x");
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ServerClientTest, AReportThatNeverGetsAnAnswerEndsWithItsComponent) {
    std::atomic<bool> released{false};
    server.On("POST", "/api/report", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 5000 && !released.load(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        res.status = 204;
    });
    const RoutineHandle h = downloader->StartRoutine(Access::Report(*downloader, "oefen", 1, "done", 1, 1, {}));
    // Waits until the server holds the request, so that the component is destroyed while the
    // answer is pending.
    ASSERT_TRUE(server.WaitForRequests("/api/report", 1));
    Step();
    EXPECT_TRUE(h.IsRunning());
    // Nobody stops the routine by its handle; it has to end because the object that runs it is
    // gone.
    engine().Destroy(downloader->gameObject());
    Step();
    EXPECT_FALSE(h.IsRunning());
    // Lets the handler leave its loop at once instead of after its 5000 sleeps.
    released = true;
    EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
}  // namespace obl
