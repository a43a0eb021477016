/*
 * Keeps transfer reports twice over: as a history that only grows, and as one row per device,
 * experience and slot that a newer report overwrites. Add writes both in one transaction, and
 * Latest reads the short table, falling back to the history for databases with an older schema. A
 * third table holds each device's name and last-seen time, and either can be written without
 * disturbing the other. SqlStore hands rows back as texts by position, so the column order in the
 * SQL and in the code that reads it must agree. Open has to run before the first write to a
 * database whose tables are not made yet.
 */
#include "server/ReportStore.h"

#include "server/SqlStore.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace obl::server {

namespace {

// Column list of the fill in CreateSchema, whose SELECT must name its columns in this same order.
// The queries below give the same order too, and LatestRowOf reads it by index, so a new column
// has to be added in all of these places.
constexpr const char* LatestColumns =
    "device_id, experience, slot, event, bytes, duration_ms, error, cause, received_at";

// The latest rows, newest schema first: a database no server of this
// version has opened yet (read by `obl-server reports`) may lack the latest
// table, whose rows the history then gives, or the cause, which reads empty.
constexpr std::array<const char*, 4> LatestQueries{
    "SELECT device_id, experience, slot, event, bytes, duration_ms, error, cause, received_at FROM latest_reports",
    "SELECT r.device_id, r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.cause, r.received_at"
    " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports GROUP BY device_id, experience, slot) latest"
    " ON r.id = latest.id",
    "SELECT device_id, experience, slot, event, bytes, duration_ms, error, '' AS cause, received_at"
    " FROM latest_reports",
    "SELECT r.device_id, r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, '' AS cause, r.received_at"
    " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports GROUP BY device_id, experience, slot) latest"
    " ON r.id = latest.id",
};

// One row of the latest table; its texts move over.
StoreResult<ReportStore::LatestRow> LatestRowOf(SqlStore::Row& row) {
    // The numbers are parsed before any text is moved, so a row with a bad number is given up
    // while still whole.
    const auto slot = OBL_TRY(SqlStore::Integer(row.at(2)));
    const auto bytes = OBL_TRY(SqlStore::Integer(row.at(4)));
    const auto durationMs = OBL_TRY(SqlStore::Integer(row.at(5)));
    return ReportStore::LatestRow{{std::move(row.at(0)), std::move(row.at(1)), static_cast<std::int32_t>(slot),
                                   std::move(row.at(3)), bytes, durationMs, std::move(row.at(6)), std::move(row.at(7))},
                                  std::move(row.at(8))};
}

}  // namespace

// The store is handed out only once its schema stands, so a failed migration gives the caller an
// error and no half-ready store.
StoreResult<ReportStore> ReportStore::Open(SqlStore& db) {
    ReportStore store(db);
    OBL_TRY(store.CreateSchema());
    return store;
}

// Safe to run at each start, as the steps do nothing where their work is done already. Their order
// matters: the cause column must be in both tables before the fill, which names it in each.
StoreResult<void> ReportStore::CreateSchema() {
    const char* id =
        _db.Kind() == SqlStore::Dialect::Postgres ? "id BIGSERIAL PRIMARY KEY" : "id INTEGER PRIMARY KEY AUTOINCREMENT";
    // The cause is left out on purpose here and in the next table: new and old databases both get
    // it from AddCauseColumn, so they end up with the same columns.
    const std::string schema = std::string("CREATE TABLE IF NOT EXISTS reports (") + id +
                               ", received_at TEXT NOT NULL,"
                               " header_device_id TEXT NOT NULL, device_id TEXT NOT NULL, experience TEXT NOT NULL,"
                               " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes BIGINT NOT NULL,"
                               " duration_ms BIGINT NOT NULL, error TEXT NOT NULL)";
    OBL_TRY(_db.Migrate(schema.c_str()));
    OBL_TRY(
        _db.Migrate("CREATE TABLE IF NOT EXISTS latest_reports (device_id TEXT NOT NULL, experience TEXT NOT NULL,"
                    " slot INTEGER NOT NULL, event TEXT NOT NULL, bytes BIGINT NOT NULL, duration_ms BIGINT NOT NULL,"
                    " error TEXT NOT NULL, received_at TEXT NOT NULL, PRIMARY KEY (device_id, experience, slot))"));
    // Reports of before the cause keep their error and read an empty cause.
    OBL_TRY(AddCauseColumn("reports"));
    OBL_TRY(AddCauseColumn("latest_reports"));
    // A database from before the latest table had it: filled once from the
    // history, the newest report of each slot.
    const std::string fill = std::string("INSERT INTO latest_reports (") + LatestColumns + ") SELECT r.device_id," +
                             " r.experience, r.slot, r.event, r.bytes, r.duration_ms, r.error, r.cause, r.received_at" +
                             " FROM reports r JOIN (SELECT MAX(id) AS id FROM reports" +
                             " GROUP BY device_id, experience, slot) newest ON r.id = newest.id" +
                             " WHERE NOT EXISTS (SELECT 1 FROM latest_reports)";
    // The highest id stands for the newest report: with ids 3 and 7 for the same slot, only 7 is
    // copied. Once the latest table holds a row, the NOT EXISTS makes this insert nothing, so rows
    // kept up by Add are not overwritten.
    OBL_TRY(_db.Migrate(fill.c_str()));
    return _db.Migrate(
        "CREATE TABLE IF NOT EXISTS devices (device_id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
        " last_seen TEXT NOT NULL DEFAULT '')");
}

// The table name is joined into the ALTER because SQL takes no parameter for an identifier, so
// pass only fixed names from the code, as CreateSchema does.
StoreResult<void> ReportStore::AddCauseColumn(const char* table) {
    const std::string alter = std::string("ALTER TABLE ") + table + " ADD COLUMN " +
                              (_db.Kind() == SqlStore::Dialect::Postgres ? "IF NOT EXISTS " : "") +
                              "cause TEXT NOT NULL DEFAULT ''";
    if (_db.Kind() == SqlStore::Dialect::Postgres) {
        return _db.Migrate(alter.c_str());
    }
    // SQLite knows no IF NOT EXISTS here; another server may add it at the
    // same time, so a failed ALTER counts when the column is there after all.
    const auto hasCause = [&]() -> StoreResult<bool> {
        const auto rows = OBL_TRY(_db.Run("SELECT COUNT(*) FROM pragma_table_info($1) WHERE name = 'cause'", {table}));
        return !rows.empty() && rows.front().at(0) != "0";
    };
    if (OBL_TRY(hasCause())) {
        return {};
    }
    auto altered = _db.Migrate(alter.c_str());
    // With the database away, asking again for the column would tell nothing, so the outage goes
    // back as it is.
    if (altered || altered.error().IsUnavailable()) {
        return altered;
    }
    if (OBL_TRY(hasCause())) {
        return {};
    }
    // The column is still missing, so the ALTER failed for a reason of its own, and that error is
    // the one to report.
    return altered;
}

StoreResult<void> ReportStore::Add(const TransferReport& report, const std::string& receivedAt,
                                   const std::string& headerDeviceId) {
    OBL_TRY(_db.CheckWritable());
    const std::vector<SqlStore::Value> latest{report.deviceId, report.experience, std::int64_t{report.slot},
                                              report.event,    report.bytes,      report.durationMs,
                                              report.error,    report.cause,      receivedAt};
    // Both rows are stored or neither, so the latest table cannot fall behind the history. The
    // order of arrival decides what is latest, not receivedAt: the conflict branch overwrites
    // without comparing times.
    return _db.RunInTransaction({
        {"INSERT INTO reports (received_at, header_device_id, device_id, experience, slot,"
         " event, bytes, duration_ms, error, cause) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
         {receivedAt, headerDeviceId, report.deviceId, report.experience, std::int64_t{report.slot}, report.event,
          report.bytes, report.durationMs, report.error, report.cause}},
        {"INSERT INTO latest_reports (device_id, experience, slot, event, bytes, duration_ms, error, cause,"
         " received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (device_id, experience, slot)"
         " DO UPDATE SET event = excluded.event, bytes = excluded.bytes, duration_ms = excluded.duration_ms,"
         " error = excluded.error, cause = excluded.cause, received_at = excluded.received_at",
         latest},
    });
}

StoreResult<std::vector<ReportStore::LatestRow>> ReportStore::Latest() {
    auto found = _db.Run(LatestQueries.front());
    // Any error but an outage is taken as a sign of an older schema, and the next query is tried.
    // A database with neither the latest table nor the cause fails the first three and answers the
    // fourth. If all fail, the caller gets the error of the last one tried.
    for (std::size_t i = 1; i < LatestQueries.size() && !found && !found.error().IsUnavailable(); ++i) {
        found = _db.Run(LatestQueries[i]);
    }
    if (!found) {
        return Unexpected(std::move(found).error());
    }
    // The texts move over: a fleet's latest state is held once, not twice.
    std::vector<LatestRow> rows;
    rows.reserve(found->size());
    for (auto& row : *found) {
        rows.push_back(OBL_TRY(LatestRowOf(row)));
        // Frees what is left of the row right away, rather than holding all of them until the loop
        // ends.
        row = {};
    }
    // Byte order of the texts, whatever collation the database uses.
    std::sort(rows.begin(), rows.end(), [](const LatestRow& a, const LatestRow& b) {
        return std::tie(a.report.deviceId, a.report.experience, a.report.slot) <
               std::tie(b.report.deviceId, b.report.experience, b.report.slot);
    });
    return rows;
}

StoreResult<std::int64_t> ReportStore::CountOf(const char* sql) {
    const auto rows = OBL_TRY(_db.Run(sql));
    if (rows.empty()) {
        return 0;
    }
    return SqlStore::Integer(rows.front().at(0));
}

StoreResult<std::int64_t> ReportStore::Count() { return CountOf("SELECT COUNT(*) FROM reports"); }

// On a conflict only the name changes, so the last-seen time stays. An empty name is stored as
// such: the row remains, and the device still counts as known.
StoreResult<void> ReportStore::SetName(const std::string& deviceId, const std::string& name) {
    OBL_TRY(
        _db.Run("INSERT INTO devices (device_id, name) VALUES ($1, $2)"
                " ON CONFLICT (device_id) DO UPDATE SET name = excluded.name",
                {deviceId, name}));
    return {};
}

StoreResult<void> ReportStore::RecordSeen(const std::map<std::string, std::string>& newestByDevice,
                                          std::int64_t maxDevices) {
    if (newestByDevice.empty()) {
        return {};
    }
    // Devices the store knows are always seen; new ones only in the room
    // left (a device past the bound is seen once it is known).
    std::int64_t room = maxDevices - OBL_TRY(DeviceCount());
    std::vector<SqlStore::Step> steps;
    steps.reserve(newestByDevice.size());
    for (const auto& [deviceId, seen] : newestByDevice) {
        // Only an unknown device uses up room, since a known one ends the test before the
        // decrement. With a bound of 10 and 9 known, the first new device finds room at 1 and is
        // added, the second finds 0 and is skipped.
        if (!OBL_TRY(Knows(deviceId)) && room-- <= 0) {
            continue;
        }
        // Times are compared as texts, so their format must sort in time order. A device that has
        // only a name holds an empty time, which any real one replaces.
        steps.push_back(
            {"INSERT INTO devices (device_id, last_seen) VALUES ($1, $2)"
             " ON CONFLICT (device_id) DO UPDATE SET last_seen = CASE"
             " WHEN excluded.last_seen > devices.last_seen THEN excluded.last_seen"
             " ELSE devices.last_seen END",
             {deviceId, seen}});
    }
    if (steps.empty()) {
        return {};
    }
    return _db.RunInTransaction(steps);
}

StoreResult<bool> ReportStore::Knows(const std::string& deviceId) {
    const auto rows =
        OBL_TRY(_db.Run("SELECT 1 FROM latest_reports WHERE device_id = $1 UNION ALL"
                        " SELECT 1 FROM devices WHERE device_id = $1 LIMIT 1",
                        {deviceId}));
    return !rows.empty();
}

// UNION drops duplicates, so a device found in both tables counts once.
StoreResult<std::int64_t> ReportStore::DeviceCount() {
    return CountOf(
        "SELECT COUNT(*) FROM (SELECT device_id FROM latest_reports UNION SELECT device_id FROM devices) known");
}

StoreResult<std::map<std::string, ReportStore::Device>> ReportStore::Devices() {
    std::map<std::string, Device> devices;
    for (const auto& row : OBL_TRY(_db.Run("SELECT device_id, name, last_seen FROM devices"))) {
        devices[row.at(0)] = {row.at(1), row.at(2)};
    }
    return devices;
}

}  // namespace obl::server
