#pragma once
// Renders head views and writes them as PNG files on a thread of its own, so
// the main thread only pays for the copy of the scene. Pictures are written
// in the order they were handed in; the destructor writes what is still
// queued and then ends the thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/JoiningThread.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"
#include "view/PictureRenderer.h"

namespace obl::view {

class SnapshotWorker {
public:
    explicit SnapshotWorker(HeadViewRenderer::Options options);
    /// The renderer is made on the worker's thread (a Vulkan one there gets its device).
    explicit SnapshotWorker(PictureRendererChoice choice);
    ~SnapshotWorker();
    SnapshotWorker(const SnapshotWorker&) = delete;
    SnapshotWorker& operator=(const SnapshotWorker&) = delete;

    /// Queues a picture of `view` for `path`. A `skippable` one (a periodic
    /// snapshot) is dropped, returning false, while earlier pictures still
    /// wait, so a slow disk never piles up copies of the scene.
    bool Submit(HeadView view, std::string path, bool skippable = false);
    /// True when no picture is queued or being written.
    bool Idle();
    /// The reasons pictures could not be written since the last call.
    std::vector<std::string> TakeFailures();
    /// Waits until every queued picture is written (the end of a run).
    void Drain();

private:
    struct Job {
        HeadView view;
        std::string path;
    };
    void Work();

    PictureRendererChoice _choice;
    // The worker thread's own, made when it starts.
    std::unique_ptr<PictureRenderer> _renderer;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Job> _jobs;
    bool _busy = false;
    std::vector<std::string> _failures;
    // Guarded by _mutex; set once, by the destructor.
    bool _stopping = false;
    JoiningThread _thread;
};

}  // namespace obl::view
