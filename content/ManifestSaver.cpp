#include "content/ManifestSaver.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "content/DetachedWorker.h"
#include "engine/Describe.h"
#include "engine/FrameAlarm.h"
#include "engine/ThreadCheck.h"

namespace obl {

/// One state of the local manifest to be saved.
struct ManifestSaver::Job {
    LocalManifest state;
    std::uint64_t version = 0;
};

/// Shared by the main thread and at most one worker at a time.
struct ManifestSaver::Shared {
    std::mutex mutex;
    // Guarded by mutex: the newest state not yet taken by the worker.
    std::optional<Job> waiting;
    // Guarded by mutex: a worker exists and will look at `waiting` again.
    bool working = false;
    // Guarded by mutex.
    std::uint64_t durable = 0;
    // Guarded by mutex: set by the worker, cleared by the main thread.
    std::optional<Failure> failure;

    /// The worker's loop: `first`, then the newest waiting state, saved,
    /// until nothing waits or a save has failed.
    static void Work(const std::shared_ptr<Shared>& self, const std::string& path, Job first) {
        Job job = std::move(first);
        for (;;) {
            if (const BeforeSave hook = s_beforeSave.load(std::memory_order_acquire)) {
                hook(path);
            }
            std::optional<std::string> fehler;
            try {
                // The videos this state names were renamed into the folder;
                // their names reach the storage before the record that
                // vouches for them.
                if (auto gespeichert = job.state.Save(path, std::filesystem::path(path).parent_path()); !gespeichert) {
                    fehler = std::move(gespeichert).error();
                }
            } catch (...) {
                fehler = Describe(std::current_exception());
            }
            std::lock_guard lock(self->mutex);
            if (fehler) {
                self->failure = Failure{job.version, std::move(*fehler)};
            } else {
                self->durable = job.version;
            }
            if (!self->waiting || self->failure) {
                self->working = false;
                break;
            }
            job = std::move(*self->waiting);
            self->waiting.reset();
        }
        // Idle now: a run waiting for its last save looks again at once.
        FrameAlarm::Ring();
    }
};

ManifestSaver::ManifestSaver(std::string path, const Object* context)
    : _shared(std::make_shared<Shared>()), _path(std::move(path)), _context(context) {}

void ManifestSaver::Request(LocalManifest state, std::uint64_t version) {
    OBL_ASSERT_MAIN_THREAD();
    Job job{std::move(state), version};
    {
        std::lock_guard lock(_shared->mutex);
        // A worker in flight takes it after its save; after a failure the
        // run takes the failure first, then asks again.
        if (_shared->working || _shared->failure) {
            _shared->waiting = std::move(job);
            return;
        }
        _shared->working = true;
    }
    // The new worker is handed this state itself, so what its first save
    // carries does not depend on how soon the thread gets going.
    StartWorker(std::move(job));
}

void ManifestSaver::StartWorker(Job first) {
    const std::uint64_t version = first.version;
    auto arbeit = [shared = _shared, path = _path, first = std::move(first)]() mutable {
        Shared::Work(shared, path, std::move(first));
    };
    auto gestartet =
        StartDetachedWorker("Merkdatei", std::move(arbeit), "Merkdatei-Thread nicht benennbar: ", _context);
    if (gestartet) {
        return;
    }
    std::lock_guard lock(_shared->mutex);
    _shared->working = false;
    _shared->failure = Failure{version, std::move(gestartet).error()};
}

std::uint64_t ManifestSaver::Durable() const {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(_shared->mutex);
    return _shared->durable;
}

std::optional<ManifestSaver::Failure> ManifestSaver::TakeFailure() {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(_shared->mutex);
    if (_shared->failure) {
        // It may hold what the failed save carried; the run hands over the
        // state it wants instead.
        _shared->waiting.reset();
    }
    return std::exchange(_shared->failure, std::nullopt);
}

bool ManifestSaver::Idle() const {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(_shared->mutex);
    return _shared->failure || (!_shared->working && !_shared->waiting);
}

}  // namespace obl
