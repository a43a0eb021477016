#pragma once
// Transfer reports in the server's database: one row per received report with
// the time received and the "X-Device-Id" header, and the latest state per
// device, experience and slot for the operator.

#include <cstdint>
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

    /// `db` must outlive the store. `createSchema` is false for read-only use.
    ReportStore(SqlStore& db, bool createSchema);

    /// Stores one report. Throws std::runtime_error when it cannot be stored
    /// (Database::Unavailable when the SQLite file is gone).
    void Add(const TransferReport& report, const std::string& receivedAt, const std::string& headerDeviceId);

    /// Latest row per (deviceId, experience, slot), sorted by those keys.
    std::vector<LatestRow> Latest();

    /// Number of stored reports.
    std::int64_t Count();

private:
    SqlStore& _db;
};

}  // namespace obl::server
