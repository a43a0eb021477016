// The operator's fleet view: one row per headset with its readiness against
// the current manifest, failures and silent headsets first, names, German
// times and sizes, the per-headset page, the browser login, and that nothing
// a device sends can become markup or reorder the text around it.

#include "tests/server/ServerFixture.h"

#include "server/ReportTable.h"
#include "server/StatusPage.h"
#include "server/TimeText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace obl::server::test {
namespace {

// Shortens the tables of reports below. The duration is fixed at 7 because no test here looks at
// it; `at` is the time of the report, which decides whether a "done" is newer than the listed
// file.
ReportStore::LatestRow Latest(const std::string& device, const std::string& experience, int slot,
                              const std::string& event, std::int64_t bytes, const std::string& error,
                              const std::string& at) {
    return {TransferReport{device, experience, slot, event, bytes, 7, error}, at};
}

ContentCatalog::Entry Listed(int slot, std::int64_t size, std::int64_t mtimeNs) {
    return {slot, "", "film-" + std::to_string(slot) + ".mp4", {}, size, mtimeNs};
}

// 2025-05-01T00:00:00Z in nanoseconds: when the listed files appeared.
constexpr std::int64_t FilesAppeared = 1746057600LL * 1000000000LL;

// Pins the time zone for each test and restores the caller's afterwards, since the environment is
// shared by the whole process.
class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local times are the server's zone; a fixed one keeps the expected texts.
        const char* tz = std::getenv("TZ");
        // Copied into a string because the `setenv` below may invalidate the pointer that `getenv`
        // returned.
        _tz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take up the changed `TZ`.
        tzset();
    }
    void TearDown() override {
        if (_tz) {
            setenv("TZ", _tz->c_str(), 1);
        } else {
            // An unset `TZ` and an empty one mean different things to the C library, so a variable
            // that was absent is removed again rather than set to nothing.
            unsetenv("TZ");
        }
        tzset();
    }

    const std::vector<StatusPage::Experience> experiences = {
        {"oefen", {Listed(1, 100, FilesAppeared), Listed(2, 200, FilesAppeared)}}};

private:
    std::optional<std::string> _tz;
};

// Five headsets, one for each state the overview has to tell apart, with two unfinished ones: one
// that has no reports at all and one whose reports belong to older files. The indices into `fleet`
// used below rest on the order checked first, so a change in sorting makes the later checks look
// at other headsets.
TEST_F(FleetTest, OneRowPerHeadsetReadyOnlyForTheCurrentFilesWithFailuresAndSilenceFirst) {
    const std::vector<ReportStore::LatestRow> latest = {
        // ready: both slots done for the files listed now
        Latest("hs-ready", "oefen", 1, "done", 100, "", "2025-05-03T09:00:00.000Z"),
        Latest("hs-ready", "oefen", 2, "done", 200, "", "2025-05-03T09:01:00.000Z"),
        // done, but of an older version: another size, or before the file appeared
        Latest("hs-old", "oefen", 1, "done", 99, "", "2025-05-03T09:00:00.000Z"),
        Latest("hs-old", "oefen", 2, "done", 200, "", "2025-04-30T09:00:00.000Z"),
        // a slot that failed last
        Latest("hs-failed", "oefen", 1, "done", 100, "", "2025-05-03T08:00:00.000Z"),
        Latest("hs-failed", "oefen", 2, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen: HTTP 401",
               "2025-05-03T08:05:00.000Z"),
    };
    // A complete headset checks in without reports; one named has not for days.
    const std::map<std::string, ReportStore::Device> devices = {
        {"hs-ready", {"Brille 1", "2025-05-03T09:30:00.000Z"}},
        {"0123456789abcdef0123", {"", "2025-05-03T10:00:00.000Z"}},
        {"hs-silent", {"Brille 9", "2025-04-28T10:00:00.000Z"}},
    };

    // The last argument is the limit for silence, exactly one day before the "now" given to the
    // pages. Only `hs-silent`, last seen on 28 April, lies before it.
    const auto fleet = StatusPage::Fleet(latest, devices, experiences, "2025-05-02T10:00:00.000Z");

    std::vector<std::string> order;
    for (const auto& d : fleet) {
        order.push_back(d.deviceId);
    }
    // Failed comes first, then silent, then the two unfinished, and the ready one last.
    // `hs-failed` leads although its first slot is done.
    EXPECT_EQ(order,
              (std::vector<std::string>{"hs-failed", "hs-silent", "0123456789abcdef0123", "hs-old", "hs-ready"}));
    // Slot 1 was reported with 99 bytes while the listed file has 100. Slot 2 has the right size,
    // but its report of 30 April is older than the file of 1 May. Neither counts, so 0 of 2 are
    // done.
    EXPECT_EQ(fleet[3].progress.at(0).done, 0) << "a done of an older file version does not count";
    EXPECT_TRUE(fleet[4].ready);
    EXPECT_EQ(fleet[4].lastSeen, "2025-05-03T09:30:00.000Z") << "the manifest request is newer than the reports";
    // Without a name the label is the first eight characters of the id and an ellipsis.
    EXPECT_EQ(StatusPage::Label(fleet[2]), "01234567…");

    const std::string html = StatusPage::Html(fleet, "2025-05-03T10:00:00.000Z");
    EXPECT_NE(html.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
    // The groups do not overlap: 1 ready, 2 unfinished, 1 failed and 1 silent add up to the 5
    // headsets.
    EXPECT_NE(html.find("1 von 5 Brillen bereit</strong>, 2 unfertig, 1 mit Fehler, 1 seit über einem Tag still"),
              std::string::npos)
        << html;
    // 09:30 UTC is 11:30 in Berlin, which is on summer time in May.
    EXPECT_NE(html.find(">03.05.2025, 11:30:00</time>"), std::string::npos) << "local time, German order" << html;
    EXPECT_NE(html.find("<a href=\"/status/hs-ready\">Brille 1</a>"), std::string::npos) << html;
    // `hs-failed` has slot 1 done and slot 2 failed, hence one of two.
    EXPECT_NE(html.find("<span class=\"cell\">oefen 1/2</span>"), std::string::npos) << html;
    // The cause shortened to keep the line; the headset's page has it whole.
    EXPECT_NE(html.find("oefen 2: <a href=\"/status/hs-failed\">Download fehlgeschlagen nach 4 Versuchen: HTTP 4…</a>"),
              std::string::npos)
        << html;

    // The headset's own page lists its slots and gives the cause in full, where the overview cut
    // it after "HTTP 4". The 100 bytes of slot 1 round to 0,0 MB.
    const std::string page = StatusPage::DeviceHtml(fleet[0], "2025-05-03T10:00:00.000Z");
    EXPECT_NE(page.find("<td>oefen</td><td>1</td><td>geladen</td><td>0,0 MB</td>"), std::string::npos) << page;
    EXPECT_NE(page.find(">Download fehlgeschlagen nach 4 Versuchen: HTTP 401<"), std::string::npos) << page;

    // The JSON keeps the order of `fleet`, so index 4 is again the ready headset and index 0 the
    // failed one.
    const auto json = nlohmann::json::parse(StatusPage::Json(fleet, "2025-05-03T10:00:00.000Z"));
    EXPECT_EQ(json["devices"][4]["name"], "Brille 1");
    EXPECT_EQ(json["devices"][4]["ready"], true);
    EXPECT_EQ(json["devices"][0]["experiences"][0]["done"], 1);
}

// The units are decimal: 20971520 bytes are 20 MiB but read as 21,0 MB. Megabytes have one decimal
// place and gigabytes two.
TEST(StatusPageSize, BytesReadAsMegabytesOrGigabytesWithADecimalComma) {
    EXPECT_EQ(StatusPage::Size(407022000), "407,0 MB");
    EXPECT_EQ(StatusPage::Size(20971520), "21,0 MB");
    EXPECT_EQ(StatusPage::Size(2500000000), "2,50 GB");
}

TEST(StatusPage, DeviceTextsNeverBecomeMarkupNorReorderTheText) {
    // U+202E (right-to-left override) and U+2066 (left-to-right isolate).
    const std::string bidi =
        "\xE2\x80\xAE"
        "gnp.exe\xE2\x81\xA6";
    // The device id is a tag in itself, and the error text begins by closing an attribute and a
    // tag, so escaping is needed in text and in attributes alike. The escape character after it
    // begins a terminal sequence, which matters for the plain text table.
    const std::vector<ReportStore::LatestRow> latest = {
        Latest("<script>alert(1)</script>", "oefen", 1, "failed", 0, "\"><img src=x onerror=alert(2)>&\x1b[2J" + bidi,
               "2025-05-03T09:00:00.000Z"),
    };
    const auto fleet = StatusPage::Fleet(latest, {}, {{"oefen", {Listed(1, 100, FilesAppeared)}}}, "");
    for (const std::string& html : {StatusPage::Html(fleet, "now"), StatusPage::DeviceHtml(fleet.at(0), "now")}) {
        // Looking for the opening of a tag is enough, because escaped text has no literal `<`.
        // This also means that the pages themselves may not contain a script or an image.
        EXPECT_EQ(html.find("<script"), std::string::npos) << html;
        EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    }
    // The report table is text, not markup; it too keeps the text in order.
    for (const std::string& html :
         {StatusPage::Html(fleet, "now"), StatusPage::DeviceHtml(fleet.at(0), "now"), ReportTable::Format(latest)}) {
        EXPECT_EQ(html.find('\x1b'), std::string::npos) << html;
        EXPECT_EQ(html.find("\xE2\x80\xAE"), std::string::npos) << html;
        EXPECT_EQ(html.find("\xE2\x81\xA6"), std::string::npos) << html;
        EXPECT_NE(html.find("\\u202egnp.exe\\u2066"), std::string::npos) << html;
    }
}

// Adds the header of a browser login to the server fixture, for the tests that sign in with a user
// and a password.
class StatusApiTest : public ServerTest {
protected:
    static std::string Basic(const std::string& userAndPassword) {
        // Base64 by hand: the fixture's client must send exactly this header.
        static const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < userAndPassword.size(); i += 3) {
            // Three bytes are packed into 24 bits and read back as four groups of six: "x:G" is
            // 0x783a47 and gives "eDpH". The casts to `unsigned char` keep bytes above 127 from
            // spreading their sign into the other bits.
            unsigned n = static_cast<unsigned char>(userAndPassword[i]) << 16;
            n |= i + 1 < userAndPassword.size() ? static_cast<unsigned char>(userAndPassword[i + 1]) << 8 : 0;
            n |= i + 2 < userAndPassword.size() ? static_cast<unsigned char>(userAndPassword[i + 2]) : 0;
            out += Alphabet[(n >> 18) & 63];
            out += Alphabet[(n >> 12) & 63];
            // A last group of two bytes ends in one `=`, a group of a single byte in two.
            out += i + 1 < userAndPassword.size() ? Alphabet[(n >> 6) & 63] : '=';
            out += i + 2 < userAndPassword.size() ? Alphabet[n & 63] : '=';
        }
        return "Basic " + out;
    }
};

TEST_F(StatusApiTest, ServedWithTheTokenOnlyFromTheStoredReports) {
    auto settings = DefaultSettings();
    settings.token = TokenCheck("Status-Token");
    WriteVideos("oefen", 2);
    auto& server = Start(settings);
    auto client = server.Client();
    const httplib::Headers auth = {{"Authorization", "Bearer Status-Token"}};
    const std::string report =
        R"({"deviceId":"hs-07","experience":"oefen","slot":2,"event":"failed","bytes":0,"durationMs":9,)"
        R"("error":"Kein Speicherplatz","cause":"Speicher voll"})";
    // The report has to be readable as soon as this answer arrives, since the requests below
    // follow without waiting.
    ASSERT_EQ(client->Post("/api/report", auth, report, "application/json")->status, 204);
    for (const char* target : {"/status", "/api/status", "/status/hs-07"}) {
        const auto denied = client->Get(target);
        ASSERT_TRUE(denied);
        EXPECT_EQ(denied->status, 401) << target;
        // The Basic challenge is what makes a browser ask for a user and password, although the
        // programs here send a Bearer token.
        EXPECT_EQ(denied->get_header_value("WWW-Authenticate"), "Basic realm=\"obl-server\", charset=\"UTF-8\"");
    }
    const auto page = client->Get("/status", auth);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Under this policy a browser runs no script and loads nothing, allows inline styles, and
    // refuses to show the page in a frame. A page that needs more than its own inline styles would
    // require a change here too.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
              "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    // The overview names the cause where there is one; the headset's own page both.
    EXPECT_NE(page->body.find("Speicher voll"), std::string::npos) << page->body;
    const auto device = client->Get("/status/hs-07", auth);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->status, 200);
    EXPECT_NE(device->body.find("Kein Speicherplatz (Speicher voll)"), std::string::npos) << device->body;
    // With a valid token an unknown headset is a plain 404, not an empty page.
    EXPECT_EQ(client->Get("/status/hs-99", auth)->status, 404);
    const auto json = client->Get("/api/status", auth);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    const auto status = nlohmann::json::parse(json->body);
    ASSERT_EQ(status["devices"].size(), 1u);
    EXPECT_EQ(status["devices"][0]["deviceId"], "hs-07");
    EXPECT_EQ(status["devices"][0]["stale"], false);
    EXPECT_EQ(status["devices"][0]["slots"][0]["event"], "failed");
    // The JSON keeps error and cause as separate fields, where the headset's page joins them as
    // "error (cause)".
    EXPECT_EQ(status["devices"][0]["slots"][0]["error"], "Kein Speicherplatz");
    EXPECT_EQ(status["devices"][0]["slots"][0]["cause"], "Speicher voll");
}

// One login attempt and the status expected for `/status`. `name` becomes part of the test's name,
// so it must be unique and made of letters and digits.
struct LoginCase {
    const char* name;
    bool operatorToken;  // an operator token is configured
    const char* credentials;
    int status;
};

// Uses `WithParamInterface` because the fixture already derives from `::testing::Test`;
// `TestWithParam` would bring in that base a second time.
class StatusLoginTest : public StatusApiTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StatusLoginTest, ABrowserLogsInWithTheTokenAsPassword) {
    auto settings = DefaultSettings();
    settings.token = TokenCheck("Geraete-Token");
    if (GetParam().operatorToken) {
        settings.operatorToken = TokenCheck("Betreuer-Token");
    }
    // The server belongs to the fixture, so it outlives this expression and the client can go on
    // using it.
    auto client = Start(settings).Client();
    const auto page = client->Get("/status", {{"Authorization", Basic(GetParam().credentials)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, GetParam().status);
    // Basic credentials open the status pages only, never the content.
    EXPECT_EQ(client->Get("/api/manifest?experience=oefen", {{"Authorization", Basic(GetParam().credentials)}})->status,
              401);
}

// The part before the colon is free, as "betreuer" and "x" both get in; the part after it must be
// the token. The right token without a colon is refused. Once an operator token is set, the device
// token no longer opens the page.
INSTANTIATE_TEST_SUITE_P(Cases, StatusLoginTest,
                         ::testing::Values(LoginCase{"AnyUserWithTheToken", false, "betreuer:Geraete-Token", 200},
                                           LoginCase{"WrongPassword", false, "betreuer:falsch", 401},
                                           LoginCase{"NoColon", false, "Geraete-Token", 401},
                                           LoginCase{"OperatorToken", true, "x:Betreuer-Token", 200},
                                           LoginCase{"DeviceTokenWhenAnOperatorTokenIsSet", true, "x:Geraete-Token",
                                                     401}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusApiTest, AHeadsetThatOnlyAsksForManifestsIsSeenAndANameShowsOnThePage) {
    WriteFile(Root() / "oefen" / "stufe-01.mp4", "video");
    auto settings = DefaultSettings();
    // A short interval between the writer's rounds keeps the wait below brief.
    settings.seenWriteEvery = std::chrono::milliseconds(10);
    auto& server = Start(settings);
    // The name is stored before the headset has asked for anything, so being listed does not yet
    // prove a sighting. That is why the loop below also waits for a time that is not empty.
    Stored(ReportStore(server.Db()).SetName("hs-complete", "Brille 12"));
    auto client = server.Client();
    ASSERT_EQ(client->Get("/api/manifest?experience=oefen", {{"X-Device-Id", "hs-complete"}})->status, 200);

    // The sighting reaches the store on the writer's next round, not with
    // the manifest's answer.
    nlohmann::json status;
    // Up to 500 rounds with 10 ms of sleep give the writer about five seconds. If the sighting
    // still has not arrived, the loop ends and the checks after it fail instead of the test
    // hanging.
    for (int i = 0; i < 500; ++i) {
        status = nlohmann::json::parse(client->Get("/api/status")->body);
        if (status["devices"].size() == 1 && !status["devices"][0]["lastSeenAt"].get<std::string>().empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(status["devices"].size(), 1u);
    EXPECT_EQ(status["devices"][0]["name"], "Brille 12");
    EXPECT_EQ(status["devices"][0]["stale"], false);
    EXPECT_FALSE(status["devices"][0]["lastSeenAt"].get<std::string>().empty());
    EXPECT_NE(client->Get("/status")->body.find(">Brille 12</a>"), std::string::npos);
    server.StopAndLog();
}

}  // namespace
}  // namespace obl::server::test
