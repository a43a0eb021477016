#pragma once
// Transfer reports in the server's database: one row per received report with
// the time received and the "X-Device-Id" header, the latest state per
// device, experience and slot (kept in its own table as reports arrive, so
// the operator's view reads a row per slot, not the whole history), and per
// device the name an operator gave it and when it last asked for a manifest.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/TransferReport.h"
#include "server/StoreError.h"

namespace obl::server {

class SqlStore;

class ReportStore {
public:
    /// The latest report of one device for one slot.
    struct LatestRow {
        TransferReport report;
        std::string receivedAt;
    };

    /// What the operator told and the fleet showed of one device.
    struct Device {
        std::string name;      ///< empty: none given
        std::string lastSeen;  ///< newest manifest request, in the reports' time format; empty: never
    };

    /// Reads and writes the tables as they are, without making any: for
    /// read-only use and for a schema made already. `db` must outlive the store.
    explicit ReportStore(SqlStore& db) : _db(db) {}

    /// Makes the tables, or brings those of an older server up to date.
    static StoreResult<ReportStore> Open(SqlStore& db);

    /// Stores one report; Unavailable when the database is away or its file
    /// gone.
    StoreResult<void> Add(const TransferReport& report, const std::string& receivedAt,
                          const std::string& headerDeviceId);

    /// Latest row per (deviceId, experience, slot), sorted by those keys.
    StoreResult<std::vector<LatestRow>> Latest();

    /// Number of stored reports.
    StoreResult<std::int64_t> Count();

    /// Gives a device its name (an empty name removes it).
    StoreResult<void> SetName(const std::string& deviceId, const std::string& name);

    /// Records manifest requests: per device id the time of its newest one.
    /// An older time never replaces a newer one. Devices the store does not
    /// know yet are added only while fewer than `maxDevices` are known.
    StoreResult<void> RecordSeen(const std::map<std::string, std::string>& newestByDevice, std::int64_t maxDevices);

    /// True when the store has a report, a name or a sighting of `deviceId`.
    StoreResult<bool> Knows(const std::string& deviceId);

    /// Number of devices with a report, a name or a sighting.
    StoreResult<std::int64_t> DeviceCount();

    /// Every device with a name or a recorded manifest request, by id.
    StoreResult<std::map<std::string, Device>> Devices();

private:
    StoreResult<void> CreateSchema();
    /// Gives `table` the cause column that reports carry since devices tell
    /// why a slot failed; safe to run again and beside another server.
    StoreResult<void> AddCauseColumn(const char* table);
    /// The one number a COUNT query gives.
    StoreResult<std::int64_t> CountOf(const char* sql);

    SqlStore& _db;
};

}  // namespace obl::server
