/*
 * Posts device reports over HTTP to a running test server and checks the status codes and what
 * ends up in its database. A report travels from the endpoint into the reports table, comes back
 * through ReportStore::Latest() as the newest row per device and slot, and is laid out as text by
 * ReportTable::Format(). Each fixture test calls Start() itself before it posts, which leaves room
 * to prepare the database file first. The table formatting test builds its rows by hand and needs
 * no server.
 */
#include "tests/server/ServerFixture.h"

#include "server/Database.h"
#include "server/ReportStore.h"
#include "server/ReportTable.h"
#include "server/Statement.h"

#include <gtest/gtest.h>

namespace obl::server::test {
namespace {

// Joins the JSON without escaping, so the text arguments must hold no quotes or backslashes. Event
// and bytes are not checked here, which lets tests send an unknown event or a negative size.
std::string Report(const std::string& device, int slot, const std::string& event, long bytes,
                   const std::string& error) {
    return R"({"deviceId":")" + device + R"(","experience":"schule","slot":)" + std::to_string(slot) + R"(,"event":")" +
           event + R"(","bytes":)" + std::to_string(bytes) + R"(,"durationMs":812,"error":")" + error + R"("})";
}

class ReportApiTest : public ServerTest {
protected:
    // Does not start the server, so a test can put an older database in place first.
    void SetUp() override { WriteVideos("schule", 4); }

    // The header's device id is separate from the one in the body, so a test can tell which of
    // them lands in which column. The result is false when no response arrived, hence the checks
    // before its status is read.
    httplib::Result Post(const std::string& body, const std::string& deviceHeader = "dev-A") {
        return _server->Client()->Post("/api/report", {{"X-Device-Id", deviceHeader}}, body, "application/json");
    }
};

TEST_F(ReportApiTest, StoresEachReportWithHeaderAndTime) {
    Start();
    const auto res = Post(Report("dev-A", 4, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen"), "header-A");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    EXPECT_TRUE(res->body.empty());

    // The statement runs on the server's own database object, so the lock is taken first and held
    // until the end of the test.
    auto lock = _server->Db().Lock();
    auto st = _server->Db().Prepare(
        "SELECT header_device_id, device_id, experience, slot, event, bytes, duration_ms, error, received_at"
        " FROM reports");
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_TRUE(st->Step().value());
    EXPECT_EQ(st->ColumnText(0), "header-A");
    EXPECT_EQ(st->ColumnText(1), "dev-A");
    EXPECT_EQ(st->ColumnText(2), "schule");
    EXPECT_EQ(st->ColumnInt64(3), 4);
    EXPECT_EQ(st->ColumnText(4), "failed");
    EXPECT_EQ(st->ColumnInt64(5), 0);
    EXPECT_EQ(st->ColumnInt64(6), 812);
    EXPECT_EQ(st->ColumnText(7), "Download fehlgeschlagen nach 4 Versuchen");
    const std::string received = st->ColumnText(8);
    // A UTC time with milliseconds, such as 2026-01-01T00:00:00.000Z, is exactly 24 characters
    // long.
    EXPECT_EQ(received.size(), 24u) << received;
    EXPECT_EQ(received.back(), 'Z');
    // No second row: one post stores one report.
    EXPECT_FALSE(st->Step().value());
}

TEST_F(ReportApiTest, RefusesMalformedAndOversizedReports) {
    Start();
    // In turn: not JSON, required fields missing, an unknown event, and a negative byte count.
    for (const std::string& body : {std::string("not json"), std::string(R"({"deviceId":"d"})"),
                                    Report("d", 1, "paused", 0, ""), Report("d", 1, "done", -4, "")}) {
        const auto res = Post(body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << body;
        EXPECT_FALSE(res->body.empty());
    }
    // The error text alone is 16384 bytes, so with the JSON around it the body is larger than 16
    // KiB.
    const std::string padded = Report("d", 1, "done", 1, std::string(16 * 1024, 'x'));
    const auto large = Post(padded);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);

    // Without Content-Length the limit holds as well.
    std::size_t sent = 0;
    // Given a content provider and no length, httplib sends the body in chunks, so the server
    // learns the size only while reading.
    const auto chunked = _server->Client()->Post(
        "/api/report",
        [&](std::size_t, httplib::DataSink& sink) {
            // The provider is called again until done(): sixteen pieces of 4096 bytes make 65536.
            // A failed write returns false and ends the upload early.
            if (sent < 64 * 1024) {
                const std::string piece(4096, ' ');
                sent += piece.size();
                return sink.write(piece.data(), piece.size());
            }
            sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);

    // Neither the malformed nor the oversized bodies may leave a row behind.
    ReportStore store(_server->Db());
    EXPECT_EQ(Stored(store.Count()), 0);
}

TEST_F(ReportApiTest, LatestStatePerDeviceAndSlotAsATable) {
    Start();
    // Four posts cover three pairs of device and slot. For dev-B slot 2 the later "done" takes the
    // place of the earlier "failed".
    ASSERT_EQ(Post(Report("dev-B", 2, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen"))->status, 204);
    ASSERT_EQ(Post(Report("dev-B", 2, "done", 734, ""))->status, 204);
    ASSERT_EQ(Post(Report("dev-A", 1, "done", 512, ""))->status, 204);
    ASSERT_EQ(Post(Report("dev-B", 1, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen"))->status, 204);

    ReportStore store(_server->Db());
    const auto rows = Stored(store.Latest());
    ASSERT_EQ(rows.size(), 3u);
    // Rows are ordered by device and then slot, not by arrival: dev-A was posted third and dev-B
    // slot 1 last.
    EXPECT_EQ(rows[0].report.deviceId, "dev-A");
    EXPECT_EQ(rows[1].report.deviceId, "dev-B");
    EXPECT_EQ(rows[1].report.slot, 1);
    EXPECT_EQ(rows[2].report.slot, 2);
    EXPECT_EQ(rows[2].report.event, "done");
    EXPECT_EQ(rows[2].report.bytes, 734);

    const std::string table = ReportTable::Format(rows);
    std::istringstream lines(table);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    // Columns are as wide as their longest cell plus two spaces: DEVICE has six characters, so
    // dev-A is followed by three spaces.
    EXPECT_TRUE(header.starts_with("DEVICE  EXPERIENCE  SLOT  EVENT   BYTES  DURATION_MS  ERROR")) << table;
    EXPECT_TRUE(first.starts_with("dev-A   schule      1     done    512    812")) << table;
    // The first "20" in the row is the start of the year, so equal positions show that the last
    // column lines up with its heading.
    EXPECT_EQ(header.find("RECEIVED_AT"), first.find("20")) << table;
}

TEST_F(ReportApiTest, TheCauseIsStoredBesideTheErrorAndAReportWithoutOneStaysValid) {
    Start();
    // The last piece needs the x delimiter because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    const std::string withCause = R"({"deviceId":"dev-A","experience":"schule","slot":1,"event":"failed","bytes":5,)"
                                  R"("durationMs":9,"error":"Download fehlgeschlagen nach 4 Versuchen",)"
                                  R"x("cause":"Serverfehler (HTTP 404)"})x";
    ASSERT_EQ(Post(withCause)->status, 204);
    ASSERT_EQ(Post(Report("dev-A", 2, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen"))->status, 204);

    ReportStore store(_server->Db());
    const auto rows = Stored(store.Latest());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].report.error, "Download fehlgeschlagen nach 4 Versuchen");
    EXPECT_EQ(rows[0].report.cause, "Serverfehler (HTTP 404)");
    // A report sent without a cause is accepted and reads back with an empty one.
    EXPECT_EQ(rows[1].report.cause, "");
    const std::string table = ReportTable::Format(rows);
    EXPECT_NE(table.find("Download fehlgeschlagen nach 4 Versuchen (Serverfehler (HTTP 404))"), std::string::npos)
        << table;
}

TEST_F(ReportApiTest, ADatabaseOfAnOlderServerKeepsItsReportsAndGainsTheCause) {
    {
        // The table is created without a cause column. The inner scope closes this connection
        // before the server opens the same file.
        const auto old = OpenDatabase(DbFile());
        Stored(
            old->Run("CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT NOT NULL,"
                     " header_device_id TEXT NOT NULL, device_id TEXT NOT NULL, experience TEXT NOT NULL,"
                     " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes BIGINT NOT NULL,"
                     " duration_ms BIGINT NOT NULL, error TEXT NOT NULL)"));
        Stored(old->Run(
            "INSERT INTO reports (received_at, header_device_id, device_id, experience, slot, event, bytes,"
            " duration_ms, error) VALUES ('2026-01-01T00:00:00.000Z', 'dev-O', 'dev-O', 'schule', 1, 'failed', 0, 3,"
            " 'Download fehlgeschlagen nach 4 Versuchen: Serverfehler (HTTP 404)')"));
        // What `obl-server reports` reads before any new server opened it.
        ReportStore before(*old);
        ASSERT_EQ(Stored(before.Latest()).size(), 1u);
        EXPECT_EQ(Stored(before.Latest())[0].report.cause, "");
    }
    Start();
    ASSERT_EQ(Post(Report("dev-A", 1, "done", 512, ""))->status, 204);
    ReportStore store(_server->Db());
    const auto rows = Stored(store.Latest());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].report.deviceId, "dev-O");
    // The old error text stays as it was; the cause inside it is not split off into the new
    // column.
    EXPECT_EQ(rows[1].report.error, "Download fehlgeschlagen nach 4 Versuchen: Serverfehler (HTTP 404)");
    EXPECT_EQ(rows[1].report.cause, "");
    _server->StopAndLog();
    // A second start finds the column there.
    Start();
    EXPECT_EQ(Stored(ReportStore(_server->Db()).Latest()).size(), 2u);
}

TEST_F(ReportApiTest, DeletedDatabaseIsAnsweredUnavailableAndLoggedOncePerOutage) {
    Start();
    ASSERT_EQ(Post(Report("dev-A", 1, "done", 512, ""))->status, 204);
    // SQLite's write-ahead log and shared memory files go too. On POSIX systems an open file
    // outlives its name, so writes through the server's handle could still succeed and then be
    // lost; the server has to notice the missing file and answer 503.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(DbFile().string() + suffix);
    }
    const auto lost = Post(Report("dev-A", 2, "done", 512, ""));
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 503);
    // A new file in its place is not the database the server has open either.
    WriteFile(DbFile(), "");
    const auto replaced = Post(Report("dev-A", 3, "done", 512, ""));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 503);
    const std::string log = _server->StopAndLog();
    EXPECT_NE(log.find("error: report not stored: database file " + DbFile().string() + " is gone"), std::string::npos)
        << log;
    // One line for the outage, not one per refused report.
    EXPECT_EQ(log.find("was replaced by another file"), std::string::npos) << log;
    // First and last match at the same position means exactly one occurrence, as the check above
    // has already found one.
    EXPECT_EQ(log.find("report not stored"), log.rfind("report not stored")) << log;
}

TEST(ReportTable, AlignsByCharactersAndDefusesControlBytes) {
    // The cause is left out of both rows and takes its default.
    const std::vector<ReportStore::LatestRow> rows = {
        {{"Gerät", "oefen", 1, "done", 5, 6, ""}, "t1"},
        {{"evil\x1b[2J\nline", "oefen", 2, "failed", 0, 7, "ä"}, "t2"},
    };
    const std::string table = ReportTable::Format(rows);
    // Raw control bytes would act on the operator's terminal, and a raw newline would split one
    // row into two.
    EXPECT_EQ(table.find('\x1b'), std::string::npos);
    // Each control byte becomes four visible characters, so this name is 19 wide and sets the
    // column width. "Gerät" is then padded with 19 - 5 + 2 = 16 spaces.
    EXPECT_NE(table.find("evil\\x1b[2J\\x0aline"), std::string::npos) << table;
    std::istringstream lines(table);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    // "Gerät" is five characters wide although it takes six bytes.
    EXPECT_TRUE(first.starts_with("Gerät" + std::string(std::string("evil\\x1b[2J\\x0aline").size() - 5 + 2, ' ')))
        << table;
}

// Manifest requests of ids never seen before fill the store only up to the
// device limit; devices it knows are still seen.
TEST_F(ReportApiTest, SightingsOfNewDevicesStopAtTheDeviceLimit) {
    Start();
    // This report makes dev-A a known device, which takes one of the three places allowed below.
    ASSERT_EQ(Post(Report("dev-A", 1, "done", 512, ""))->status, 204);
    ReportStore store(_server->Db());
    // With a limit of 3 and dev-A known, only two of the three new ids fit.
    Stored(store.RecordSeen({{"dev-A", "2025-05-03T09:00:00.000Z"},
                             {"new-1", "2025-05-03T09:00:00.000Z"},
                             {"new-2", "2025-05-03T09:00:00.000Z"},
                             {"new-3", "2025-05-03T09:00:00.000Z"}},
                            3));
    EXPECT_EQ(Stored(store.DeviceCount()), 3);
    // The store is full now: new-1 is known and its last sighting moves on to 10:00, while new-9
    // is dropped without an error.
    Stored(store.RecordSeen({{"new-1", "2025-05-03T10:00:00.000Z"}, {"new-9", "2025-05-03T10:00:00.000Z"}}, 3));
    EXPECT_EQ(Stored(store.DeviceCount()), 3);
    EXPECT_FALSE(Stored(store.Knows("new-9")));
    EXPECT_EQ(Stored(store.Devices()).at("new-1").lastSeen, "2025-05-03T10:00:00.000Z");
}

}  // namespace
}  // namespace obl::server::test
