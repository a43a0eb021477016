/*
 * Passes scenes and pictures between callers and one render thread through two single slots under
 * one mutex. Submit fills `_waiting` and wakes Work, which renders without the lock and swaps the
 * result into `_finished`. TakeFinished swaps it out and clears `_fresh`.
 */
#include "view/LiveViewWorker.h"

#include <utility>

namespace obl::view {

LiveViewWorker::LiveViewWorker(HeadViewRenderer::Options options)
    : LiveViewWorker(PictureRendererChoice{RendererKind::kSoftware, options}) {}

// The thread is the last member declared, so the mutex, condition and slots exist before Work
// starts.
LiveViewWorker::LiveViewWorker(PictureRendererChoice choice) : _choice(choice), _thread([this] { Work(); }) {}

LiveViewWorker::~LiveViewWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
}

bool LiveViewWorker::Waiting() {
    std::lock_guard lock(_mutex);
    return _waiting.has_value();
}

void LiveViewWorker::Submit(HeadView view) {
    {
        std::lock_guard lock(_mutex);
        _waiting = std::move(view);
    }
    _wake.notify_one();
}

bool LiveViewWorker::TakeFinished(RgbaImage& picture) {
    std::lock_guard lock(_mutex);
    if (!_fresh) {
        return false;
    }
    std::swap(picture, _finished);
    // After the swap `_finished` holds the caller's old picture, which must not be handed out
    // again.
    _fresh = false;
    return true;
}

void LiveViewWorker::Work() {
    _renderer = MakePictureRenderer(_choice);
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopping || _waiting.has_value(); });
        // Stopping is checked first, so a view still waiting at destruction is dropped undrawn.
        if (_stopping) {
            return;
        }
        HeadView view = std::move(*_waiting);
        _waiting.reset();
        lock.unlock();
        const RgbaImage& rendered = _renderer->Render(view);
        // Copied outside the lock; the buffers go round between this thread,
        // the finished slot and the main thread, so a steady stream of
        // pictures allocates nothing.
        _spare.width = rendered.width;
        _spare.height = rendered.height;
        _spare.rgba.assign(rendered.rgba.begin(), rendered.rgba.end());
        lock.lock();
        std::swap(_spare, _finished);
        _fresh = true;
    }
}

}  // namespace obl::view
