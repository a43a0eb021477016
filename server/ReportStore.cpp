#include "server/ReportStore.h"

#include "server/SqlStore.h"

#include <algorithm>
#include <tuple>

namespace obl::server {

namespace {

constexpr const char* LatestColumns = "device_id, experience, slot, event, bytes, duration_ms, error, received_at";

}  // namespace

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
    _db.Migrate(
        "CREATE TABLE IF NOT EXISTS latest_reports (device_id TEXT NOT NULL, experience TEXT NOT NULL,"
        " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes BIGINT NOT NULL, duration_ms BIGINT NOT NULL,"
        " error TEXT NOT NULL, received_at TEXT NOT NULL, PRIMARY KEY (device_id, experience, slot))");
    // A database from before the latest table had it: filled once from the
    // history, the newest report of each slot.
    const std::string fill = std::string("INSERT INTO latest_reports (") + LatestColumns + ") SELECT r.device_id," +
                             " r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.received_at" +
                             " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports" +
                             " GROUP BY device_id, experience, slot) newest ON r.id = newest.id" +
                             " WHERE NOT EXISTS (SELECT 1 FROM latest_reports)";
    _db.Migrate(fill.c_str());
    _db.Migrate(
        "CREATE TABLE IF NOT EXISTS devices (device_id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
        " last_seen TEXT NOT NULL DEFAULT '')");
}

void ReportStore::Add(const TransferReport& report, const std::string& receivedAt, const std::string& headerDeviceId) {
    _db.CheckWritable();
    const std::vector<SqlStore::Value> latest{report.deviceId, report.experience, std::int64_t{report.slot},
                                              report.event,    report.bytes,      report.durationMs,
                                              report.error,    receivedAt};
    _db.RunInTransaction({
        {"INSERT INTO reports (received_at, header_device_id, device_id, experience, slot,"
         " event, bytes, duration_ms, error) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
         {receivedAt, headerDeviceId, report.deviceId, report.experience, std::int64_t{report.slot}, report.event,
          report.bytes, report.durationMs, report.error}},
        {"INSERT INTO latest_reports (device_id, experience, slot, event, bytes, duration_ms, error, received_at)"
         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (device_id, experience, slot) DO UPDATE SET"
         " event = excluded.event, bytes = excluded.bytes, duration_ms = excluded.duration_ms,"
         " error = excluded.error, received_at = excluded.received_at",
         latest},
    });
}

std::vector<ReportStore::LatestRow> ReportStore::Latest() {
    std::vector<SqlStore::Row> found;
    try {
        found = _db.Run(std::string("SELECT ") + LatestColumns + " FROM latest_reports");
    } catch (const SqlStore::Unavailable&) {
        throw;
    } catch (const std::exception&) {
        // A database no server of this version has opened yet (read by
        // `obl-server reports`) has no latest table: the history answers.
        found = _db.Run(
            "SELECT r.device_id, r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.received_at"
            " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports GROUP BY device_id, experience, slot) latest"
            " ON r.id = latest.id");
    }
    // The texts move over: a fleet's latest state is held once, not twice.
    std::vector<LatestRow> rows;
    rows.reserve(found.size());
    for (auto& row : found) {
        rows.push_back({{std::move(row.at(0)), std::move(row.at(1)), static_cast<std::int32_t>(std::stol(row.at(2))),
                         std::move(row.at(3)), std::stoll(row.at(4)), std::stoll(row.at(5)), std::move(row.at(6))},
                        std::move(row.at(7))});
        row = {};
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

void ReportStore::SetName(const std::string& deviceId, const std::string& name) {
    _db.Run(
        "INSERT INTO devices (device_id, name) VALUES ($1, $2)"
        " ON CONFLICT (device_id) DO UPDATE SET name = excluded.name",
        {deviceId, name});
}

void ReportStore::RecordSeen(const std::map<std::string, std::string>& newestByDevice, std::int64_t maxDevices) {
    if (newestByDevice.empty()) {
        return;
    }
    // Devices the store knows are always seen; new ones only in the room
    // left (a device past the bound is seen once it is known).
    std::int64_t room = maxDevices - DeviceCount();
    std::vector<SqlStore::Step> steps;
    steps.reserve(newestByDevice.size());
    for (const auto& [deviceId, seen] : newestByDevice) {
        if (!Knows(deviceId) && room-- <= 0) {
            continue;
        }
        steps.push_back(
            {"INSERT INTO devices (device_id, last_seen) VALUES ($1, $2)"
             " ON CONFLICT (device_id) DO UPDATE SET last_seen = CASE"
             " WHEN excluded.last_seen > devices.last_seen THEN excluded.last_seen"
             " ELSE devices.last_seen END",
             {deviceId, seen}});
    }
    if (!steps.empty()) {
        _db.RunInTransaction(steps);
    }
}

bool ReportStore::Knows(const std::string& deviceId) {
    return !_db.Run(
                   "SELECT 1 FROM latest_reports WHERE device_id = $1 UNION ALL"
                   " SELECT 1 FROM devices WHERE device_id = $1 LIMIT 1",
                   {deviceId})
                .empty();
}

std::int64_t ReportStore::DeviceCount() {
    const auto rows = _db.Run(
        "SELECT COUNT(*) FROM (SELECT device_id FROM latest_reports UNION SELECT device_id FROM devices) known");
    return rows.empty() ? 0 : std::stoll(rows.front().at(0));
}

std::map<std::string, ReportStore::Device> ReportStore::Devices() {
    std::map<std::string, Device> devices;
    for (const auto& row : _db.Run("SELECT device_id, name, last_seen FROM devices")) {
        devices[row.at(0)] = {row.at(1), row.at(2)};
    }
    return devices;
}

}  // namespace obl::server
