// The operator's fleet view: grouping, the silent-device mark, and that
// nothing a device sends can become markup.

#include "tests/server/ServerFixture.h"

#include "server/StatusPage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace obl::server::test {
namespace {

ReportStore::LatestRow Latest(const std::string& device, const std::string& experience, int slot,
                              const std::string& event, const std::string& error, const std::string& at) {
    return {TransferReport{device, experience, slot, event, 100 * slot, 7, error}, at};
}

TEST(StatusPage, OneRowPerDeviceAndExperienceWithSilentDevicesMarked) {
    const std::vector<ReportStore::LatestRow> latest = {
        Latest("hs-01", "oefen", 1, "done", "", "2025-05-03T09:00:00.000Z"),
        Latest("hs-01", "schule", 1, "done", "", "2025-05-01T08:00:00.000Z"),
        Latest("hs-01", "schule", 2, "failed", "Download fehlgeschlagen", "2025-05-01T08:05:00.000Z"),
        Latest("hs-02", "schule", 1, "done", "", "2025-05-01T07:00:00.000Z"),
    };
    const auto rows = StatusPage::Rows(latest, "2025-05-02T10:00:00.000Z");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].experience, "oefen");
    EXPECT_EQ(rows[1].experience, "schule");
    EXPECT_EQ(rows[1].slots.size(), 2u);
    EXPECT_EQ(rows[1].lastReportAt, "2025-05-01T08:05:00.000Z");
    // hs-01 reported yesterday for another experience: the device is alive.
    EXPECT_FALSE(rows[1].stale);
    EXPECT_TRUE(rows[2].stale);

    const auto json = nlohmann::json::parse(StatusPage::Json(rows, "2025-05-03T10:00:00.000Z"));
    ASSERT_EQ(json["devices"].size(), 3u);
    EXPECT_EQ(json["devices"][1]["slots"][1]["error"], "Download fehlgeschlagen");
    EXPECT_EQ(json["devices"][2]["stale"], true);

    const std::string html = StatusPage::Html(rows, "2025-05-03T10:00:00.000Z");
    EXPECT_NE(html.find("1 of them silent for more than a day"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr class=\"stale\" data-device=\"hs-02\""), std::string::npos) << html;
}

TEST(StatusPage, DeviceTextsNeverBecomeMarkup) {
    const std::vector<ReportStore::LatestRow> latest = {
        Latest("<script>alert(1)</script>", "oefen", 1, "failed", "\"><img src=x onerror=alert(2)>&\x1b[2J",
               "2025-05-03T09:00:00.000Z"),
    };
    const std::string html = StatusPage::Html(StatusPage::Rows(latest, ""), "now");
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_EQ(html.find('\x1b'), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("\\x22&gt;&lt;img src=x onerror=alert(2)&gt;&amp;\\x1b[2J"), std::string::npos) << html;
}

class StatusApiTest : public ServerTest {};

TEST_F(StatusApiTest, ServedWithTheTokenOnlyFromTheStoredReports) {
    auto settings = DefaultSettings();
    settings.token = TokenCheck("Status-Token");
    auto& server = Start(settings);
    auto client = server.Client();
    const httplib::Headers auth = {{"Authorization", "Bearer Status-Token"}};
    const std::string report =
        R"({"deviceId":"hs-07","experience":"oefen","slot":2,"event":"failed","bytes":0,"durationMs":9,)"
        R"("error":"Kein Speicherplatz"})";
    ASSERT_EQ(client->Post("/api/report", auth, report, "application/json")->status, 204);
    for (const char* target : {"/status", "/api/status"}) {
        const auto denied = client->Get(target);
        ASSERT_TRUE(denied);
        EXPECT_EQ(denied->status, 401) << target;
    }
    const auto page = client->Get("/status", auth);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("Kein Speicherplatz"), std::string::npos) << page->body;
    const auto json = client->Get("/api/status", auth);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    const auto status = nlohmann::json::parse(json->body);
    ASSERT_EQ(status["devices"].size(), 1u);
    EXPECT_EQ(status["devices"][0]["deviceId"], "hs-07");
    EXPECT_EQ(status["devices"][0]["stale"], false);
    EXPECT_EQ(status["devices"][0]["slots"][0]["event"], "failed");
}

}  // namespace
}  // namespace obl::server::test
