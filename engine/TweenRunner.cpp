/*
 * Holds a share in each listed tween, passes the frame's time on to it and drops it in the first
 * sweep after it is done.
 */
#include "engine/TweenRunner.h"

#include "engine/Time.h"
#include "engine/Tween.h"

namespace obl {

TweenRunner::~TweenRunner() {
    for (auto& t : _tweens) {
        t->Cancel();
    }
}

void TweenRunner::Add(std::shared_ptr<Tween> tween) {
    if (tween && !tween->IsDone()) {
        _tweens.push_back(std::move(tween));
    }
}

void TweenRunner::Tick(const Time& time) {
    for (auto& t : _tweens) {
        t->Tick(time.deltaTime, time.frameCount);
    }
    // Cancelled ones drop out here as well.
    std::erase_if(_tweens, [](const auto& t) { return t->IsDone(); });
}

int TweenRunner::CancelAll(const Material& material) {
    int count = 0;
    for (auto& t : _tweens) {
        // A holder may have cancelled a tween since the last sweep; it is still listed but must
        // not be counted.
        if (t->IsDone() || t->material() != &material) {
            continue;
        }
        t->Cancel();
        ++count;
    }
    std::erase_if(_tweens, [](const auto& t) { return t->IsDone(); });
    return count;
}

}  // namespace obl
