#pragma once
// The engine's list of running tweens (Engine::tweens()); the engine ticks it
// once per frame after the Updates. Tweens are shared between the runner and
// whoever awaits them; the runner drops them once they are done. Main thread
// only.

#include <cstddef>
#include <memory>
#include <vector>

namespace obl {

class Material;
class Tween;
struct Time;

class TweenRunner {
public:
    TweenRunner() = default;
    /// Cancels what still runs, so holders see their tweens as done.
    ~TweenRunner();
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;

    /// Runs `tween` from the next tick on (done tweens are not kept).
    void Add(std::shared_ptr<Tween> tween);
    /// Advances every running tween by the frame's scaled delta time.
    void Tick(const Time& time);
    /// Cancels the running tweens of `material`; returns how many.
    int CancelAll(const Material& material);
    std::size_t RunningCount() const { return _tweens.size(); }

private:
    std::vector<std::shared_ptr<Tween>> _tweens;
};

}  // namespace obl
