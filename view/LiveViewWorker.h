#pragma once
// Renders the newest head view on a thread of its own for a live picture:
// the main thread hands in a copy of the scene at the end of a frame and,
// without waiting, takes the newest finished picture when there is one. A
// view handed in while an older one still waits replaces it, so a slow
// renderer shows fewer pictures instead of older ones.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/JoiningThread.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"
#include "view/PictureRenderer.h"

namespace obl::view {

class LiveViewWorker {
public:
    explicit LiveViewWorker(HeadViewRenderer::Options options);
    /// The renderer is made on the worker's thread (a Vulkan one there gets its device).
    explicit LiveViewWorker(PictureRendererChoice choice);
    ~LiveViewWorker();
    LiveViewWorker(const LiveViewWorker&) = delete;
    LiveViewWorker& operator=(const LiveViewWorker&) = delete;

    /// Whether a view handed in has not been started yet: then a new copy of
    /// the scene would only replace it.
    bool Waiting();
    /// Hands in the newest view (replacing one that still waits).
    void Submit(HeadView view);
    /// Swaps the newest picture finished since the last call into `picture`;
    /// false when none was finished since (then `picture` is left as it is).
    bool TakeFinished(RgbaImage& picture);

private:
    void Work();

    PictureRendererChoice _choice;
    // The worker thread's own, made when it starts.
    std::unique_ptr<PictureRenderer> _renderer;
    std::mutex _mutex;
    std::condition_variable _wake;
    // Guarded by _mutex.
    std::optional<HeadView> _waiting;
    // Guarded by _mutex.
    RgbaImage _finished;
    // Guarded by _mutex.
    bool _fresh = false;
    // The render thread's own.
    RgbaImage _spare;
    // Guarded by _mutex; set once, by the destructor.
    bool _stopping = false;
    JoiningThread _thread;
};

}  // namespace obl::view
