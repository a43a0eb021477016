#pragma once
// An animation of one colour property of a material towards a target colour
// over a duration of scaled time: it stands still while the time scale is 0.
// The start colour is the property's value when the tween is made.
//
//   auto fade = Tween::Color(engine(), material, "_Tint", Color::Black(), 1.5f);
//   co_await fade;                       // resumes once the fade has ended
//   Tween::CancelAll(engine(), *material);  // stops every fade on it where it is
//
// The engine's TweenRunner advances running tweens once per frame, after the
// Updates and before the routines, so a routine awaiting a tween resumes in
// the frame the tween reaches its target. A tween made during a frame first
// moves in the next one. The last step sets the target exactly. A cancelled
// tween leaves the colour where it is and counts as done. A running tween
// holds its material (std::shared_ptr), so the material lives until it ends.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Math.h"

namespace obl {

class Engine;
class Material;

class Tween {
public:
    /// The curve from start to target over the normalised time; Linear is the
    /// default of every fade.
    enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InOutSine };

    /// Starts animating `property` of `material` to `to` over `duration`
    /// seconds of scaled time. A duration of 0 or less sets the target at once
    /// and gives a done tween; so does a missing material (logged as an error).
    static std::shared_ptr<Tween> Color(Engine& engine, std::shared_ptr<Material> material, std::string property,
                                        obl::Color to, float duration, Ease ease = Ease::Linear);
    /// Cancels every running tween of `material`; returns how many.
    static int CancelAll(Engine& engine, const Material& material);

    /// Made by Tween::Color; `startFrame` is the frame it was made in.
    Tween(std::shared_ptr<Material> material, std::string property, obl::Color from, obl::Color to, float duration,
          Ease ease, std::uint64_t startFrame);

    /// Reached its target or was cancelled.
    bool IsDone() const { return _done; }
    bool IsCancelled() const { return _cancelled; }
    /// Stops it where it is; no-op once done.
    void Cancel();

    /// 0..1, the share of the duration that has passed.
    float Progress() const;
    const std::string& property() const { return _property; }
    /// The animated material; nullptr once the tween is done.
    const Material* material() const { return _material.get(); }

    /// Advances by `deltaTime` seconds in frame `frame` (called by TweenRunner).
    void Tick(float deltaTime, std::uint64_t frame);

private:
    void Finish();

    std::shared_ptr<Material> _material;
    std::string _property;
    obl::Color _from;
    obl::Color _to;
    float _duration;
    Ease _ease;
    std::uint64_t _startFrame;
    float _elapsed = 0.0f;
    bool _done = false;
    bool _cancelled = false;
};

}  // namespace obl
