#include "server/ReportStore.h"

#include "server/SqlStore.h"

#include <algorithm>
#include <tuple>

namespace obl::server {

ReportStore::ReportStore(SqlStore& db, bool createSchema) : _db(db) {
    if (!createSchema) {
        return;
    }
    const char* id =
        _db.Kind() == SqlStore::Dialect::Postgres ? "id BIGSERIAL PRIMARY KEY" : "id INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string schema = std::string("CREATE TABLE IF NOT EXISTS reports (") + id +
                               ", received_at TEXT NOT NULL,"
                               " header_device_id TEXT NOT NULL, device_id TEXT NOT NULL, experience TEXT NOT NULL,"
                               " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes BIGINT NOT NULL,"
                               " duration_ms BIGINT NOT NULL, error TEXT NOT NULL)";
    _db.Migrate(schema.c_str());
}

void ReportStore::Add(const TransferReport& report, const std::string& receivedAt, const std::string& headerDeviceId) {
    _db.CheckWritable();
    _db.Run(
        "INSERT INTO reports (received_at, header_device_id, device_id, experience, slot,"
        " event, bytes, duration_ms, error) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {receivedAt, headerDeviceId, report.deviceId, report.experience, std::int64_t{report.slot}, report.event,
         report.bytes, report.durationMs, report.error});
}

std::vector<ReportStore::LatestRow> ReportStore::Latest() {
    const auto found = _db.Run(
        "SELECT r.device_id, r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.received_at"
        " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports GROUP BY device_id, experience, slot) latest"
        " ON r.id = latest.id");
    std::vector<LatestRow> rows;
    for (const auto& row : found) {
        rows.push_back({{row.at(0), row.at(1), static_cast<std::int32_t>(std::stol(row.at(2))), row.at(3),
                         std::stoll(row.at(4)), std::stoll(row.at(5)), row.at(6)},
                        row.at(7)});
    }
    // Byte order of the texts, whatever collation the database uses.
    std::sort(rows.begin(), rows.end(), [](const LatestRow& a, const LatestRow& b) {
        return std::tie(a.report.deviceId, a.report.experience, a.report.slot) <
               std::tie(b.report.deviceId, b.report.experience, b.report.slot);
    });
    return rows;
}

std::int64_t ReportStore::Count() {
    const auto rows = _db.Run("SELECT COUNT(*) FROM reports");
    return rows.empty() ? 0 : std::stoll(rows.front().at(0));
}

}  // namespace obl::server
