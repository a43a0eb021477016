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

    /// `db` must outlive the store. `createSchema` is false for read-only use.
    ReportStore(SqlStore& db, bool createSchema);

    /// Stores one report. Throws std::runtime_error when it cannot be stored
    /// (SqlStore::Unavailable when the database is away or its file gone).
    void Add(const TransferReport& report, const std::string& receivedAt, const std::string& headerDeviceId);

    /// Latest row per (deviceId, experience, slot), sorted by those keys.
    std::vector<LatestRow> Latest();

    /// Number of stored reports.
    std::int64_t Count();

    /// Gives a device its name (an empty name removes it).
    void SetName(const std::string& deviceId, const std::string& name);

    /// Records manifest requests: per device id the time of its newest one.
    /// An older time never replaces a newer one. Devices the store does not
    /// know yet are added only while fewer than `maxDevices` are known.
    void RecordSeen(const std::map<std::string, std::string>& newestByDevice, std::int64_t maxDevices);

    /// True when the store has a report, a name or a sighting of `deviceId`.
    bool Knows(const std::string& deviceId);

    /// Number of devices with a report, a name or a sighting.
    std::int64_t DeviceCount();

    /// Every device with a name or a recorded manifest request, by id.
    std::map<std::string, Device> Devices();

private:
    SqlStore& _db;
};

}  // namespace obl::server
