/*
 * Tests /api/manifest end to end: the JSON it returns, the file URLs inside it, the reuse of
 * digests and the answers to bad experience names. SetUp writes one experience but does not start
 * the server, so a test can add folders or change settings before calling Start(). Start() also
 * fills _server, and resetting that pointer before a second Start() gives a restart over the same
 * folders. The digest counter and the log returned by StopAndLog() show work that the responses do
 * not reveal.
 */
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace obl::server::test {
namespace {

// SHA-256 of the three bytes "abc", the content given to the first film; the next constant is that
// of empty input.
constexpr const char* AbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* EmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class ManifestApiTest : public ServerTest {
protected:
    void SetUp() override {
        // The first name contains a space and parentheses so that its URL needs encoding, and the
        // second file is empty so that a size of 0 passes through too.
        WriteFile(Root() / "schule" / "slots.json",
                  R"({"slots":[{"slot":1,"label":"Am Tor mit Direktor","fileName":"Film 01 (neu).mp4"},)"
                  R"({"slot":2,"label":"Schülerin am Tank","fileName":"leer.mp4"}]})");
        WriteFile(Root() / "schule" / "Film 01 (neu).mp4", "abc");
        WriteFile(Root() / "schule" / "leer.mp4", "");
    }
};

TEST_F(ManifestApiTest, AnswersTheCompactManifestForm) {
    auto& server = Start();
    const auto res = server.Client()->Get("/api/manifest?experience=schule");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const std::string base = server.BaseUrl() + "/files/schule/";
    // Compares the whole body, so key order and the absence of whitespace are part of the
    // contract. The name is percent-encoded in url but stays as it is in fileName.
    EXPECT_EQ(res->body, R"({"slots":[{"slot":1,"label":"Am Tor mit Direktor","url":")" + base +
                             R"(Film%2001%20%28neu%29.mp4","fileName":"Film 01 (neu).mp4","sizeBytes":3,"sha256":")" +
                             AbcSha + R"("},{"slot":2,"label":"Schülerin am Tank","url":")" + base +
                             R"(leer.mp4","fileName":"leer.mp4","sizeBytes":0,"sha256":")" + EmptySha + R"("}]})");
}

TEST_F(ManifestApiTest, ASlotNamingTheDevicesManifestIsNeitherListedNorServed) {
    // The reserved name is listed in slots.json and the file exists, so just the name can keep it
    // out of the manifest and off the file route.
    WriteFile(Root() / "oefen" / "slots.json",
              R"({"slots":[{"slot":1,"fileName":"manifest.local.json"},{"slot":2,"fileName":"stufe.mp4"}]})");
    WriteFile(Root() / "oefen" / "manifest.local.json", R"({"entries":[]})");
    WriteFile(Root() / "oefen" / "stufe.mp4", "abc");
    auto& server = Start();
    const auto res = server.Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.find("manifest.local.json"), std::string::npos) << res->body;
    EXPECT_NE(res->body.find(R"("fileName":"stufe.mp4")"), std::string::npos) << res->body;
    const auto file = server.Client()->Get("/files/oefen/manifest.local.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 404);
}

TEST_F(ManifestApiTest, LaterRequestsReuseTheDigestsEvenAfterARestart) {
    Start().Client()->Get("/api/manifest?experience=schule");
    // Two files, two hashes; the second request below must leave the count unchanged.
    EXPECT_EQ(_server->Server().Digests().HashesComputed(), 2u);
    _server->Client()->Get("/api/manifest?experience=schule");
    EXPECT_EQ(_server->Server().Digests().HashesComputed(), 2u);
    // Destroys the first server before another one is started on the same data.
    _server.reset();

    auto& restarted = Start();
    const auto res = restarted.Client()->Get("/api/manifest?experience=schule");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(AbcSha), std::string::npos);
    // The new server's counter starts at 0 and stays there because both digests were kept from the
    // previous run.
    EXPECT_EQ(restarted.Server().Digests().HashesComputed(), 0u);

    // One of the two files changes, from 3 to 4 bytes, so exactly one new hash is expected.
    WriteFile(Root() / "schule" / "Film 01 (neu).mp4", "abcd");
    const auto changed = restarted.Client()->Get("/api/manifest?experience=schule");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->body.find(Sha256Hex("abcd")), std::string::npos);
    EXPECT_NE(changed->body.find(R"("sizeBytes":4)"), std::string::npos);
    EXPECT_EQ(restarted.Server().Digests().HashesComputed(), 1u);
}

TEST_F(ManifestApiTest, WarmUpHashesEveryExperienceBeforeTheFirstRequest) {
    WriteFile(Root() / "oefen" / "stufe-01.mp4", "x");
    auto& server = Start();
    // Two files in schule and one in oefen make 3 hashes; the requests after it find every digest
    // ready.
    server.Server().WarmDigests();
    EXPECT_EQ(server.Server().Digests().HashesComputed(), 3u);
    server.Client()->Get("/api/manifest?experience=schule");
    server.Client()->Get("/api/manifest?experience=oefen");
    EXPECT_EQ(server.Server().Digests().HashesComputed(), 3u);
    const std::string log = server.StopAndLog();
    EXPECT_NE(log.find("digests of oefen: 1 of 1 files ready, 1 hashed now"), std::string::npos) << log;
    EXPECT_NE(log.find("digests of schule: 2 of 2 files ready, 2 hashed now"), std::string::npos) << log;
}

TEST_F(ManifestApiTest, AfterStopNothingIsHashedAnyMore) {
    auto& server = Start();
    // The server object outlives the stop, so it can still be asked to warm up; the count of 0
    // shows that this no longer reads any file.
    server.StopAndLog();
    server.Server().WarmDigests();
    EXPECT_EQ(server.Server().Digests().HashesComputed(), 0u);
}

TEST_F(ManifestApiTest, FileUrlsFollowThePublicAndFilesBaseSettings) {
    auto settings = DefaultSettings();
    settings.publicUrl = "https://obl.example";
    auto& server = Start(settings);
    auto res = server.Client()->Get("/api/manifest?experience=schule");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(R"("url":"https://obl.example/files/schule/leer.mp4")"), std::string::npos) << res->body;
    // From here on the reference named server dangles, which is why the second half uses the
    // result of the new Start().
    _server.reset();

    // publicUrl is still set, so this also shows that filesBaseUrl wins. It replaces the /files
    // part as well: the experience name follows the base directly.
    settings.filesBaseUrl = "https://cdn.example/obl";
    res = Start(settings).Client()->Get("/api/manifest?experience=schule");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(R"("url":"https://cdn.example/obl/schule/leer.mp4")"), std::string::npos) << res->body;
}

TEST_F(ManifestApiTest, RefusesBadAndUnknownExperiences) {
    WriteFile(Root() / "kaputt" / "slots.json", "[{]");
    auto& server = Start();
    // 400 is for names that are malformed, 404 for well-formed ones without a folder, 500 for a
    // folder whose slots.json cannot be parsed. The value schule%2500 decodes once to the text
    // schule%00 and must be refused as such, not decoded a second time. Schule differs from the
    // existing folder just in case.
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/api/manifest", 400},
        {"/api/manifest?experience=", 400},
        {"/api/manifest?experience=..", 400},
        {"/api/manifest?experience=%2e%2e", 400},
        {"/api/manifest?experience=a%2Fb", 400},
        {"/api/manifest?experience=schule%00", 400},
        {"/api/manifest?experience=schule%0a", 400},
        {"/api/manifest?experience=schule%2500", 400},
        {"/api/manifest?experience=oefen", 404},
        {"/api/manifest?experience=Schule", 404},
        {"/api/manifest?experience=kaputt", 500},
    };
    auto client = server.Client();
    for (const auto& c : cases) {
        const auto res = client->Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
    }
    // The client gets a status, while the log must name the file that has to be repaired.
    EXPECT_NE(server.StopAndLog().find("kaputt/slots.json"), std::string::npos);
}

TEST_F(ManifestApiTest, AnExperienceFolderWithoutVideosHasAnEmptyManifest) {
    // The folder exists, so the answer is 200 with an empty list; without it the same request
    // gives 404.
    std::filesystem::create_directories(Root() / "oefen");
    const auto res = Start().Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"slots":[]})");
}

}  // namespace
}  // namespace obl::server::test
