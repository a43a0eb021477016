#pragma once
// The local manifest saved off the main thread. The sync run hands over
// each newer state; a "Merkdatei" worker flushes the folder (the videos the
// state names were renamed into it) and writes the state crash-safely
// (LocalManifest::Save: temporary file flushed, renamed, folder flushed),
// while the run goes on with the next slot's transfer. States handed over
// while a save is in flight are coalesced into one save that follows it.
//
// States are numbered by the run in the order it hands them over;
// Durable() is the newest one on disk. A failed save stops the worker:
// nothing more is written until the run has taken the failure and handed
// over the state it wants instead, so that no later save records what the
// failed one carried unless the run says so.
//
// Main thread only. The worker shares only the record behind `_shared` and
// owns its copy of the state: a saver destroyed mid-save (its run ended
// early) leaves the file to land whole, newest state included, and nobody
// waits for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content/LocalManifest.h"
#include "engine/TestSeam.h"

namespace obl {

class Object;

class ManifestSaver {
public:
    struct Failure {
        /// The state whose save failed; every newer one is still to be saved.
        std::uint64_t version = 0;
        std::string reason;
    };

    /// Saves to `path`; `context` names the run in the log.
    ManifestSaver(std::string path, const Object* context);

    /// Makes `state` the one to be on disk next; `version` is greater than
    /// every version handed over before. Returns at once.
    void Request(LocalManifest state, std::uint64_t version);
    /// The newest version on disk (0: none of this saver's).
    std::uint64_t Durable() const;
    /// A failed save not taken yet. Taking it drops the state waiting to be
    /// saved (it may hold what the failed save carried) and lets the next
    /// Request write again.
    std::optional<Failure> TakeFailure();
    /// True when no save is in flight or waiting, or a failure waits to be
    /// taken: the run has to act before anything else happens. The frame
    /// alarm rings when a saver becomes idle.
    bool Idle() const;

private:
    template <class>
    friend struct TestSeam;
    struct Job;
    struct Shared;
    /// Starts the worker with `first` as its first save; a failure of that
    /// state when no thread can be started.
    void StartWorker(Job first);

    /// Tests hold a save here to see what the run does meanwhile; called by
    /// the worker before each save, with the path.
    using BeforeSave = void (*)(const std::string& path);
    static inline std::atomic<BeforeSave> s_beforeSave{nullptr};

    std::shared_ptr<Shared> _shared;
    std::string _path;
    const Object* _context;
};

}  // namespace obl
