/*
 * Keeps unsent transfer reports as a list in memory and mirrors that list to a JSON file. Load
 * builds the list from disk, Keep and DropOldest change it and raise _changed, and Save turns a
 * changed list into text for a detached worker. Keep saves by itself but DropOldest does not, so
 * its caller has to call Save afterwards. Workers hold their own copies of path and text and share
 * only the SaveOrder, whose version numbers decide which list wins when they run out of turn.
 */
#include "content/ReportOutbox.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "content/DetachedWorker.h"
#include "engine/AtomicFile.h"
#include "engine/BoundedRead.h"
#include "engine/Log.h"
#include "protocol/JsonRecord.h"

namespace obl {

namespace {

// Far above MaxEntries reports of at most TransferReport::MaxBodyBytes each
// would be absurd; a file beyond this is no outbox of ours.
constexpr std::uint64_t kMaxFileBytes = 64U * 1024U * 1024U;

}  // namespace

/// Shared by the outbox and its save workers: a save older than the newest
/// one on disk is not written, so a slow worker never puts back an older list.
struct ReportOutbox::SaveOrder {
    std::mutex mutex;
    // Guarded by mutex.
    std::uint64_t written = 0;
    // Guarded by mutex: why the last save failed, told by the next Save.
    std::optional<std::string> failure;
};

ReportOutbox::ReportOutbox(std::string path, const Object* context)
    : _path(std::move(path)), _context(context), _order(std::make_shared<SaveOrder>()) {}

ReportOutbox ReportOutbox::Load(const std::string& persistentDataPath, const Object* context) {
    ReportOutbox outbox((std::filesystem::path(persistentDataPath) / FileName).string(), context);
    std::error_code ec;
    if (!std::filesystem::exists(outbox._path, ec)) {
        return outbox;
    }
    const auto text = ReadFileBounded(outbox._path, kMaxFileBytes);
    const json::Json doc = text ? json::Json::parse(*text, nullptr, false) : json::Json();
    // For anything but an object, end() stands in for the missing list, so a failed read, broken
    // JSON and a wrong shape all meet in the one test below.
    const auto list = doc.is_object() ? doc.find("reports") : doc.end();
    if (!text || list == doc.end() || !list->is_array()) {
        Log::Warning("Berichtsausgang unlesbar, wird verworfen: '" + outbox._path + "'", context);
        // Load writes nothing itself; the flag makes the next Save replace the bad file, or remove
        // it if the list is still empty.
        outbox._changed = true;
        return outbox;
    }
    std::size_t unbrauchbar = 0;
    for (const auto& eintrag : *list) {
        // Parse takes text, so each entry is dumped again; a bad one costs only itself.
        if (auto bericht = TransferReport::Parse(json::Dump(eintrag)); bericht) {
            outbox._entries.push_back(std::move(*bericht));
        } else {
            ++unbrauchbar;
        }
    }
    if (unbrauchbar > 0) {
        Log::Warning("Berichtsausgang: " + std::to_string(unbrauchbar) + " unbrauchbare Einträge verworfen", context);
        outbox._changed = true;
    }
    // The front is the oldest: of 1003 entries the first 3 go.
    while (outbox._entries.size() > MaxEntries) {
        outbox._entries.pop_front();
        outbox._changed = true;
    }
    return outbox;
}

// No answer, 503 and 429 give true; 404 gives false.
bool ReportOutbox::WorthKeeping(std::optional<long> status) {
    return !status || *status >= 500 || *status == 408 || *status == 429;
}

void ReportOutbox::Keep(TransferReport report) {
    // Making room first keeps the limit: 1000 entries become 999, then 1000 again.
    if (_entries.size() >= MaxEntries) {
        _entries.pop_front();
        Log::Warning("Berichtsausgang voll (" + std::to_string(MaxEntries) + "): ältester Bericht verworfen", _context);
    }
    _entries.push_back(std::move(report));
    _changed = true;
    Save();
}

// The list must not be empty, so callers ask Empty() first.
void ReportOutbox::DropOldest() {
    _entries.pop_front();
    _changed = true;
}

void ReportOutbox::Save() {
    // Taken out under the lock but logged after it is released, and told once. This comes before
    // the _changed test, so a failure is reported even when there is nothing new to save.
    if (std::optional<std::string> fehler = [this] {
            std::lock_guard lock(_order->mutex);
            return std::exchange(_order->failure, std::nullopt);
        }()) {
        Log::Warning("Berichtsausgang nicht speicherbar: " + *fehler, _context);
    }
    if (!_changed) {
        return;
    }
    _changed = false;
    json::Json list = json::Json::array();
    for (const auto& r : _entries) {
        list.push_back(json::Json::parse(r.ToJson()));
    }
    json::Json doc = json::Json::object();
    doc["reports"] = std::move(list);
    // The first save gets version 1, above the initial written value of 0.
    auto arbeit = [order = _order, version = ++_version, path = _path, text = json::Dump(doc),
                   leer = _entries.empty()]() {
        // Held through the file work, so two workers never write at the same time.
        std::lock_guard lock(order->mutex);
        // If version 3 got the lock first, version 2 finds written at 3 and leaves the file alone.
        if (version <= order->written) {
            return;
        }
        order->written = version;
        if (leer) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            return;
        }
        if (auto gespeichert = ReplaceFileAtomically(path, text); !gespeichert) {
            order->failure = gespeichert.error().code.message();
        }
    };
    if (auto gestartet =
            StartDetachedWorker("Ausgang", std::move(arbeit), "Ausgangs-Thread nicht benennbar: ", _context);
        !gestartet) {
        Log::Warning("Berichtsausgang nicht speicherbar: " + gestartet.error(), _context);
        // No worker took this list, so the next Save has to try again.
        _changed = true;
    }
}

}  // namespace obl
