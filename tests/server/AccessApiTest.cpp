// Who may talk to the server: bearer token, TLS, and what the log keeps.

#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace obl::server::test {
namespace {

constexpr const char* Token = "Geheim-7f3a";

// Each test begins with one file of three bytes in the experience oefen; the sizes and statuses
// expected below rest on it.
class AccessApiTest : public ServerTest {
protected:
    void SetUp() override { WriteFile(Root() / "oefen" / "a.mp4", "abc"); }

    RunningServer& StartWithToken() {
        auto settings = DefaultSettings();
        settings.token = TokenCheck(Token);
        return Start(settings);
    }
};

TEST_F(AccessApiTest, EveryEndpointNeedsTheToken) {
    auto& server = StartWithToken();
    auto client = server.Client();
    const std::string report =
        R"({"deviceId":"d","experience":"oefen","slot":1,"event":"done","bytes":3,"durationMs":1,"error":""})";
    // Gives the statuses in a fixed order: manifest, file, unknown path, report. A request without
    // any response counts as -1, so it fails the comparison instead of reading an empty result.
    const auto send = [&](const httplib::Headers& headers) {
        std::vector<int> statuses;
        for (const char* target : {"/api/manifest?experience=oefen", "/files/oefen/a.mp4", "/api/nothing"}) {
            auto res = client->Get(target, headers);
            statuses.push_back(res ? res->status : -1);
        }
        auto res = client->Post("/api/report", headers, report, "application/json");
        statuses.push_back(res ? res->status : -1);
        return statuses;
    };
    // Even the unknown path answers 401, so the token is checked before the path is looked up.
    // Only with the right token does it become 404.
    EXPECT_EQ(send({}), (std::vector<int>{401, 401, 401, 401}));
    EXPECT_EQ(send({{"Authorization", "Bearer "}}), (std::vector<int>{401, 401, 401, 401}));
    EXPECT_EQ(send({{"Authorization", "Bearer wrong"}}), (std::vector<int>{401, 401, 401, 401}));
    EXPECT_EQ(send({{"Authorization", std::string("Bearer ") + Token}}), (std::vector<int>{200, 200, 404, 204}));

    const auto denied = client->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->get_header_value("WWW-Authenticate"), "Bearer realm=\"obl\"");
    EXPECT_EQ(denied->body.find("slots"), std::string::npos);

    // Stops the server first, so the log is read after the last request.
    const std::string log = server.StopAndLog();
    EXPECT_EQ(log.find(Token), std::string::npos) << log;
    EXPECT_EQ(log.find("Bearer"), std::string::npos) << log;
    // Four refusals of each kind from one address: one line per kind a minute.
    for (const char* line :
         {"\"GET /api/manifest?experience=oefen\" 401", "\"GET /files/oefen/a.mp4\" 401", "\"POST /api/report\" 401"}) {
        // The first and the last match being the same means at most one line, but that also holds
        // when there is none. The next check rules that out.
        EXPECT_EQ(log.find(line), log.rfind(line)) << line << "\n" << log;
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// The default settings ask for no token, so the header must not be judged at all.
TEST_F(AccessApiTest, WithoutTokenAnEmptyBearerIsFine) {
    auto& server = Start();
    const auto res = server.Client()->Get("/api/manifest?experience=oefen", {{"Authorization", "Bearer "}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(AccessApiTest, AccessLogHasOneLinePerRequest) {
    auto& server = Start();
    auto client = server.Client();
    client->Get("/api/manifest?experience=oefen");
    // From byte 1 to the end of "abc" are two bytes, hence 206 and a size of 2 in the log.
    client->Get("/files/oefen/a.mp4", {{"Range", "bytes=1-"}});
    // The path decodes to a line feed and quotation marks. The log must write them as escapes, or
    // one request could break into two lines and close the quoted field early.
    client->Get("/files/oefen/%0a%22forged%22");
    const std::string log = server.StopAndLog();
    EXPECT_NE(log.find(" 127.0.0.1 \"GET /api/manifest?experience=oefen\" 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 \"GET /files/oefen/a.mp4\" 206 2 "), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /files/oefen/\\x0a\\x22forged\\x22\" 404"), std::string::npos) << log;
}

TEST_F(AccessApiTest, ServesHttpsWithTheGivenCertificate) {
    auto settings = TlsSettings();
    if (!settings) {
        GTEST_SKIP() << "openssl command not available";
    }
    auto& server = Start(*settings);
    httplib::SSLClient client("127.0.0.1", server.Port());
    // With verification off this checks that the server speaks TLS, not that a client would accept
    // its certificate.
    client.enable_server_certificate_verification(false);
    const auto res = client.Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    // The manifest's links must follow the scheme and the port the server really uses, or the
    // downloads would fail.
    EXPECT_NE(res->body.find("\"url\":\"https://127.0.0.1:" + std::to_string(server.Port()) + "/files/oefen/a.mp4\""),
              std::string::npos)
        << res->body;

    // Plain HTTP on the TLS port may end without a response or with an error status, and both
    // pass. The timeout keeps a silent server from holding up the test.
    httplib::Client plain("127.0.0.1", server.Port());
    plain.set_read_timeout(5);
    const auto refused = plain.Get("/api/manifest?experience=oefen");
    EXPECT_TRUE(!refused || refused->status >= 400);
}

TEST_F(AccessApiTest, UnusableCertificateStopsTheStart) {
    WriteFile(_temp.Path() / "bad.pem", "not a certificate");
    auto settings = DefaultSettings();
    settings.tlsCert = _temp.Path() / "bad.pem";
    settings.tlsKey = _temp.Path() / "bad.pem";
    std::filesystem::create_directories(Root());
    const auto db = OpenDatabase(DbFile());
    std::ostringstream logText;
    AccessLog log(logText);
    // Calls Create directly, since the error it returns is the result wanted here. Certificate and
    // key name the same unreadable file.
    const auto server = ContentServer::Create(settings, *db, log);
    ASSERT_FALSE(server);
    EXPECT_NE(server.error().find("cannot load TLS certificate"), std::string::npos) << server.error();
}

}  // namespace
}  // namespace obl::server::test
