// `obl sync` as a whole: the real engine on the real clock against a loopback
// content server, what it prints, and its exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/desktop/Obl.h"
#include "protocol/VideoManifest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace obl::app {
namespace {

using test::TempDir;

// Runs the sync command in process through `RunObl`, with string streams in place of the terminal
// and a loopback server as the content server. A test first tells the server what to serve, then
// calls `Obl()` and checks the exit code, the two streams, the files on disk and the requests the
// server recorded. Directory, server and streams are new for each test, but within one test the
// streams and the request record add up over calls. So a test that runs the command again empties
// `err` first where it compares the whole text, and counts requests as a running total.
class OblSyncTest : public ::testing::Test {
protected:
    OblSyncTest() {
        // The file ends in a line break, while the header checked later is exactly "Bearer
        // token-aus-datei": the line break must not get into the token.
        TempDir::Write(dir / "token", "token-aus-datei\n");
        server.ServeStatus("/api/report", 200);
    }
    int Obl(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"sync",
                                         "--experience",
                                         "schule",
                                         "--base-url",
                                         server.BaseUrl(),
                                         "--data-dir",
                                         (dir / "data").string(),
                                         "--token-file",
                                         (dir / "token").string()};
        // Extras go last, so a test can repeat an option given above. The second `--token-file` in
        // the usage test works only if the later value wins.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunObl(args, out, err);
    }

    TempDir dir;
    test::TestHttpServer server;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(OblSyncTest, LoadsTheExperienceAndShowsWhatTheHeadsetShows) {
    server.ServeBytes("/videos/a.mp4", "Video A");
    VideoManifest m;
    // The 7 is the length of the body served above, "Video A", so the two have to change together.
    m.slots.push_back({1, "Am Tor", server.Url("/videos/a.mp4"), "a.mp4", 7, ""});
    server.ServeBytes("/api/manifest", m.ToJson());

    EXPECT_EQ(Obl(), 0) << err.str();

    EXPECT_EQ(TempDir::Read(dir / "data" / "Videos" / "schule" / "a.mp4"), "Video A");
    const std::string shown = out.str();
    EXPECT_NE(shown.find("Prüfe Videostand...\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Video 1 von 1: Am Tor\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Alle Videos geladen!\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("obl sync: 'schule' is complete\n"), std::string::npos) << shown;
    const auto requests = server.RequestsTo("/videos/a.mp4");
    // An assert, because the next line indexes the first request. One request also means that the
    // file was not fetched twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer token-aus-datei");
    EXPECT_EQ(server.RequestsTo("/api/manifest").at(0).query, "experience=schule");
}

TEST_F(OblSyncTest, ALabelWithEveryControlCharacterIsOneLineWithNothingRaw) {
    std::string label = "Tor";
    for (int c = 0; c < 0x20; ++c) {
        // Appended one by one, as a string literal taken as a C string would end at the zero byte.
        label += static_cast<char>(c);
    }
    // DEL, the terminal's clear-screen sequence, then a line break followed by text that would
    // pass for a line of its own if printed raw.
    label += "\x7f\x1b[2J\r\nfake line";
    server.ServeBytes("/videos/a.mp4", "Video A");
    VideoManifest m;
    m.slots.push_back({1, label, server.Url("/videos/a.mp4"), "a.mp4", 7, ""});
    server.ServeBytes("/api/manifest", m.ToJson());

    EXPECT_EQ(Obl(), 0) << err.str();

    const std::string shown = out.str();
    for (const char c : shown) {
        // Where char is signed, the UTF-8 bytes of the "ü" in "Prüfe" would be negative and fail
        // the range check without this cast.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f)) << "raw byte " << int{b} << " in " << shown;
    }
    std::istringstream lines(shown);
    std::string line;
    int labelLines = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("Video 1 von 1: Tor")) {
            ++labelLines;
            EXPECT_NE(line.find("Tor\\x00\\x01"), std::string::npos) << line;
            // The line feed, 0x0a, stands between \x09 and \x0b as " / " and not as an escape.
            EXPECT_NE(line.find("\\x08\\x09 / \\x0b"), std::string::npos) << line;
            // CR and LF together give a single " / ". The escape byte is spelled out, which leaves
            // "[2J" as harmless text.
            EXPECT_NE(line.find("\\x1f\\x7f\\x1b[2J / fake line"), std::string::npos) << line;
        }
        EXPECT_FALSE(line.starts_with("fake line")) << "a faked line";
    }
    // Without this count, the checks inside the `if` could be skipped unnoticed when no line
    // matches.
    EXPECT_EQ(labelLines, 1) << shown;
}

TEST_F(OblSyncTest, OfflineWithoutStockExitsWithOne) {
    // The data directory is new and empty, so there are no videos from an earlier run to fall back
    // on.
    server.ServeStatus("/api/manifest", 503);
    EXPECT_EQ(Obl(), 1);
    EXPECT_NE(out.str().find("Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("is incomplete"), std::string::npos);
}

TEST_F(OblSyncTest, AGivenDeviceIdIsSentAndOneTheServerWouldRefuseIsAUsageError) {
    // An empty manifest leaves nothing to download, so a run can finish with 0 and its manifest
    // request is the one that matters here.
    server.ServeBytes("/api/manifest", VideoManifest{}.ToJson());
    ::setenv("OBL_DEVICE_ID", "aus-der-umgebung", 1);
    // EXPECT and not ASSERT up to the unset: a failed ASSERT would return and leave the variable
    // set for later tests in the process.
    EXPECT_EQ(Obl({"--device-id", "hs-07"}), 0) << err.str();
    EXPECT_EQ(Obl(), 0) << err.str();
    ::unsetenv("OBL_DEVICE_ID");
    const auto manifests = server.RequestsTo("/api/manifest");
    ASSERT_EQ(manifests.size(), 2u);
    EXPECT_EQ(manifests[0].Header("X-Device-Id"), "hs-07") << "the option before the environment";
    EXPECT_EQ(manifests[1].Header("X-Device-Id"), "aus-der-umgebung");

    // One byte over the limit of 128, a control character in the middle, and a letter outside
    // ASCII.
    for (const std::string& bad : {std::string(129, 'a'), std::string("hs\n07"), std::string("hä")}) {
        err.str("");
        EXPECT_EQ(Obl({"--device-id", bad}), 2) << bad;
        EXPECT_EQ(err.str(), "obl sync: --device-id: device id must be 1 to 128 bytes of printable ASCII\n");
    }
    ::setenv("OBL_DEVICE_ID", std::string(129, 'b').c_str(), 1);
    err.str("");
    EXPECT_EQ(Obl(), 2);
    ::unsetenv("OBL_DEVICE_ID");
    // The message names the variable, not the option, so the user learns where the bad id came
    // from.
    EXPECT_NE(err.str().find("OBL_DEVICE_ID: "), std::string::npos) << err.str();
    // Still the two from the accepted runs; the four refused ones added none.
    EXPECT_EQ(server.RequestsTo("/api/manifest").size(), 2u) << "nothing sent with a refused id";
}

TEST_F(OblSyncTest, UsageErrorsExitWithTwoAndOneLine) {
    EXPECT_EQ(Obl({"--max-retries", "viele"}), 2);
    const std::string message = err.str();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(server.Requests().empty());

    err.str("");
    EXPECT_EQ(Obl({"--token-file", (dir / "fehlt").string()}), 2);
    EXPECT_NE(err.str().find("token file"), std::string::npos);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace obl::app
