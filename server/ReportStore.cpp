#include "server/ReportStore.h"

#include "server/Database.h"
#include "server/Statement.h"

namespace obl::server {

ReportStore::ReportStore(Database& db, bool createSchema) : _db(db) {
    if (createSchema) {
        auto lock = _db.Lock();
        _db.Execute(
            "CREATE TABLE IF NOT EXISTS reports ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT NOT NULL,"
            " header_device_id TEXT NOT NULL, device_id TEXT NOT NULL, experience TEXT NOT NULL,"
            " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes INTEGER NOT NULL,"
            " duration_ms INTEGER NOT NULL, error TEXT NOT NULL)");
    }
}

void ReportStore::Add(const TransferReport& report, const std::string& receivedAt, const std::string& headerDeviceId) {
    auto lock = _db.Lock();
    _db.CheckFile();
    Statement st = _db.Prepare(
        "INSERT INTO reports (received_at, header_device_id, device_id, experience, slot,"
        " event, bytes, duration_ms, error) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.Bind(1, receivedAt);
    st.Bind(2, headerDeviceId);
    st.Bind(3, report.deviceId);
    st.Bind(4, report.experience);
    st.Bind(5, std::int64_t{report.slot});
    st.Bind(6, report.event);
    st.Bind(7, report.bytes);
    st.Bind(8, report.durationMs);
    st.Bind(9, report.error);
    st.Step();
}

std::vector<ReportStore::LatestRow> ReportStore::Latest() {
    auto lock = _db.Lock();
    Statement st = _db.Prepare(
        "SELECT r.device_id, r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.received_at"
        " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports GROUP BY device_id, experience, slot) latest"
        " ON r.id = latest.id ORDER BY r.device_id, r.experience, r.slot");
    std::vector<LatestRow> rows;
    while (st.Step()) {
        rows.push_back({{st.ColumnText(0), st.ColumnText(1), static_cast<std::int32_t>(st.ColumnInt64(2)),
                         st.ColumnText(3), st.ColumnInt64(4), st.ColumnInt64(5), st.ColumnText(6)},
                        st.ColumnText(7)});
    }
    return rows;
}

std::int64_t ReportStore::Count() {
    auto lock = _db.Lock();
    Statement st = _db.Prepare("SELECT COUNT(*) FROM reports");
    return st.Step() ? st.ColumnInt64(0) : 0;
}

}  // namespace obl::server
