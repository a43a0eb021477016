#include "content/ManifestSaver.h"

#include <exception>
#include <mutex>
#include <utility>

#include "content/DetachedWorker.h"
#include "engine/Describe.h"
#include "engine/FrameAlarm.h"
#include "engine/ThreadCheck.h"

namespace obl {

/// Shared by the main thread and at most one worker at a time.
struct ManifestSaver::Shared {
    struct Job {
        LocalManifest state;
        std::uint64_t version = 0;
    };

    std::mutex mutex;
    // Guarded by mutex: the newest state not yet taken by the worker.
    std::optional<Job> waiting;
    // Guarded by mutex: a worker exists and will look at `waiting` again.
    bool working = false;
    // Guarded by mutex.
    std::uint64_t durable = 0;
    // Guarded by mutex: set by the worker, cleared by the main thread.
    std::optional<Failure> failure;

    /// The worker's loop: the newest waiting state, saved, until nothing
    /// waits or a save has failed.
    static void Work(const std::shared_ptr<Shared>& self, const std::string& path) {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(self->mutex);
                if (!self->waiting || self->failure) {
                    self->working = false;
                    break;
                }
                job = std::move(*self->waiting);
                self->waiting.reset();
            }
            if (const BeforeSave hook = s_beforeSave.load(std::memory_order_acquire)) {
                hook(path);
            }
            std::optional<std::string> fehler;
            try {
                if (auto gespeichert = job.state.Save(path); !gespeichert) {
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
        }
        // Idle now: a run waiting for its last save looks again at once.
        FrameAlarm::Ring();
    }
};

ManifestSaver::ManifestSaver(std::string path, const Object* context)
    : _shared(std::make_shared<Shared>()), _path(std::move(path)), _context(context) {}

void ManifestSaver::Request(LocalManifest state, std::uint64_t version) {
    OBL_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(_shared->mutex);
        _shared->waiting = Shared::Job{std::move(state), version};
        // A worker in flight takes it after its save; after a failure the
        // run takes the failure first, then asks again.
        if (_shared->working || _shared->failure) {
            return;
        }
        _shared->working = true;
    }
    StartWorker();
}

void ManifestSaver::StartWorker() {
    auto arbeit = [shared = _shared, path = _path] { Shared::Work(shared, path); };
    auto gestartet =
        StartDetachedWorker("Merkdatei", std::move(arbeit), "Merkdatei-Thread nicht benennbar: ", _context);
    if (gestartet) {
        return;
    }
    std::lock_guard lock(_shared->mutex);
    _shared->working = false;
    const std::uint64_t version = _shared->waiting ? _shared->waiting->version : 0;
    _shared->waiting.reset();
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
