/*
 * Works off a queue of jobs on one thread, rendering and writing without the lock so that Submit
 * is held up by neither. `_wake` tells Work of new jobs or the end; `_idle` tells Drain that the
 * queue is empty and nothing is in hand. Failures gather until TakeFailures collects them.
 */
#include "view/SnapshotWorker.h"

#include "view/PngFile.h"

#include <utility>

namespace obl::view {

SnapshotWorker::SnapshotWorker(HeadViewRenderer::Options options)
    : SnapshotWorker(PictureRendererChoice{RendererKind::kSoftware, options}) {}

SnapshotWorker::SnapshotWorker(PictureRendererChoice choice) : _choice(choice), _thread([this] { Work(); }) {}

SnapshotWorker::~SnapshotWorker() {
    // Work returns on `_stopping` even with jobs queued, so the queue has to be emptied first.
    Drain();
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
}

bool SnapshotWorker::Submit(HeadView view, std::string path, bool skippable) {
    {
        std::lock_guard lock(_mutex);
        if (skippable && (_busy || !_jobs.empty())) {
            return false;
        }
        _jobs.push_back({std::move(view), std::move(path)});
    }
    _wake.notify_one();
    return true;
}

bool SnapshotWorker::Idle() {
    std::lock_guard lock(_mutex);
    return _jobs.empty() && !_busy;
}

std::vector<std::string> SnapshotWorker::TakeFailures() {
    std::lock_guard lock(_mutex);
    return std::exchange(_failures, {});
}

void SnapshotWorker::Drain() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

void SnapshotWorker::Work() {
    _renderer = MakePictureRenderer(_choice);
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_stopping) {
            return;
        }
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        // Set under the same lock as the pop, so Idle and Drain cannot mistake a job in hand for a
        // finished one.
        _busy = true;
        lock.unlock();
        auto written = PngFile::Write(_renderer->Render(job.view), job.path);
        lock.lock();
        _busy = false;
        if (!written) {
            _failures.push_back(std::move(written).error());
        }
        if (_jobs.empty()) {
            _idle.notify_all();
        }
    }
}

}  // namespace obl::view
