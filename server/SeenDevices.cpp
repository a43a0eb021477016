#include "server/SeenDevices.h"

#include "protocol/DeviceIdRule.h"
#include "server/AccessLog.h"
#include "server/ReportStore.h"

#include <exception>

namespace obl::server {

namespace {

// Authenticated headsets only, but each may send any id: the memory held
// while the database is away stays bounded.
constexpr std::size_t MaxPending = 100000;

// A new id starts with an empty string, which any non-empty time exceeds. The comparison is
// textual, so the time format must sort in order of time.
void KeepNewest(std::map<std::string, std::string>& into, const std::string& id, const std::string& at) {
    auto& known = into[id];
    if (at > known) {
        known = at;
    }
}

}  // namespace

SeenDevices::SeenDevices(ReportStore& store, AccessLog& log, std::chrono::milliseconds writeEvery,
                         std::int64_t maxDevices)
    : _store(store), _log(log), _writeEvery(writeEvery), _maxDevices(maxDevices), _writer([this] { Run(); }) {}

SeenDevices::~SeenDevices() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _writer.join();
    // The writer has ended by now, so this picks up what was noted after its last batch.
    Write();
}

void SeenDevices::Note(std::string_view deviceId, const std::string& at) {
    if (!DeviceIdRule::Allows(deviceId)) {
        return;
    }
    std::lock_guard lock(_mutex);
    if (_pending.size() >= MaxPending && !_pending.contains(std::string(deviceId))) {
        return;
    }
    KeepNewest(_pending, std::string(deviceId), at);
}

std::map<std::string, std::string> SeenDevices::Pending() const {
    std::lock_guard lock(_mutex);
    return _pending;
}

void SeenDevices::Write() {
    std::map<std::string, std::string> batch;
    {
        std::lock_guard lock(_mutex);
        batch.swap(_pending);
    }
    if (batch.empty()) {
        return;
    }
    if (Store(batch)) {
        return;
    }
    std::lock_guard lock(_mutex);
    for (const auto& [id, at] : batch) {
        KeepNewest(_pending, id, at);
    }
}

bool SeenDevices::Store(const std::map<std::string, std::string>& batch) {
    // This is the writer thread's body and the destructor's last write: the
    // standard library's exceptions (out of memory) stop here as well, as a
    // last line of defence, and the batch is kept.
    try {
        const auto written = _store.RecordSeen(batch, _maxDevices);
        // Unavailable: the store logs the outage.
        if (!written && !written.error().IsUnavailable()) {
            _log.Warning("last-seen times not stored: " + written.error().message);
        }
        return written.has_value();
    } catch (const std::exception& e) {
        _log.Warning(std::string("last-seen times not stored: ") + e.what());
    }
    return false;
}

void SeenDevices::Run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _wake.wait_for(lock, _writeEvery, [this] { return _stopping; });
        if (_stopping) {
            break;
        }
        // Write locks the same non-recursive mutex, so calling it with the lock held would
        // deadlock.
        lock.unlock();
        Write();
        lock.lock();
    }
}

}  // namespace obl::server
