#pragma once
// When each headset last asked for a manifest. A headset whose videos are
// complete checks in without sending any report, so the reports alone would
// make it look silent. Noted in memory on the request's thread and written
// to the report store in batches by a thread of its own, so a manifest never
// waits for the database, and a database that is away loses nothing that a
// later batch cannot write.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace obl::server {

class AccessLog;
class ReportStore;

class SeenDevices {
public:
    /// Starts the writer. `store` and `log` must outlive this. New devices
    /// are written while the store knows fewer than `maxDevices`.
    SeenDevices(ReportStore& store, AccessLog& log, std::chrono::milliseconds writeEvery, std::int64_t maxDevices);
    /// Writes what is pending once more, then stops.
    ~SeenDevices();
    SeenDevices(const SeenDevices&) = delete;
    SeenDevices& operator=(const SeenDevices&) = delete;

    /// `deviceId` asked at `at` (the reports' time format). Ids past a bound
    /// of distinct pending ones are dropped until the next write.
    void Note(std::string_view deviceId, const std::string& at);

    /// Times noted but not yet written, by device id.
    std::map<std::string, std::string> Pending() const;

    /// Writes what is pending now; kept for the next write when that fails.
    void Write();

private:
    void Run();
    /// Writes one batch; false when it stays pending.
    bool Store(const std::map<std::string, std::string>& batch);

    ReportStore& _store;
    AccessLog& _log;
    std::chrono::milliseconds _writeEvery;
    std::int64_t _maxDevices;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    // Guarded by _mutex.
    std::map<std::string, std::string> _pending;
    bool _stopping = false;
    std::thread _writer;
};

}  // namespace obl::server
