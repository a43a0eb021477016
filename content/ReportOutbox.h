#pragma once
// Transfer reports the server did not take (an answer of 5xx, 408 or 429, a
// time-out, no connection), kept in the data folder until a later run sends
// them before its own: a headset that synced while the server's database was
// away still shows up complete on the status page once it is back. At most
// MaxEntries; the oldest goes first, with a warning. The file is replaced
// crash-safely on an "Ausgang" worker, so the main thread never waits for
// the disk; saves land in the order they were asked for.
//
// Main thread only; one sync run at a time uses it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "protocol/TransferReport.h"

namespace obl {

class Object;

class ReportOutbox {
public:
    static constexpr std::size_t MaxEntries = 1000;
    static constexpr const char* FileName = "report-outbox.json";

    /// The outbox of the data folder `persistentDataPath`, as on disk
    /// (unreadable entries are dropped with a warning at `context`).
    static ReportOutbox Load(const std::string& persistentDataPath, const Object* context);

    /// Whether a report that ended with `status` (none: no answer at all)
    /// is worth sending again: the server was away, not in disagreement.
    static bool WorthKeeping(std::optional<long> status);

    bool Empty() const { return _entries.empty(); }
    const TransferReport& Oldest() const { return _entries.front(); }
    /// Keeps `report` for a later run and saves.
    void Keep(TransferReport report);
    /// The oldest report has been dealt with (sent, or refused for good).
    void DropOldest();
    /// Saves what is left if anything changed since the last save.
    void Save();

private:
    struct SaveOrder;
    ReportOutbox(std::string path, const Object* context);

    std::string _path;
    const Object* _context = nullptr;
    std::deque<TransferReport> _entries;
    bool _changed = false;
    std::uint64_t _version = 0;
    std::shared_ptr<SaveOrder> _order;
};

}  // namespace obl
