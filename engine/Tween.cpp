/*
 * Animates one colour property of a material from its current value to a target. Color captures
 * the start value, creates the tween and adds it to the engine's runner; Tick then adds up time
 * and writes the eased blend until Finish writes the target. A tween ends once, by Finish or
 * Cancel, and both drop its reference to the material.
 */
#include "engine/Tween.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/ThreadCheck.h"
#include "engine/TweenRunner.h"

namespace obl {

namespace {
// Maps linear progress to eased progress, with 0 staying 0 and 1 staying 1. The InOutQuad halves
// meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float Apply(Tween::Ease ease, float t) {
    switch (ease) {
        case Tween::Ease::Linear:
            return t;
        case Tween::Ease::InQuad:
            return t * t;
        case Tween::Ease::OutQuad:
            return t * (2.0f - t);
        case Tween::Ease::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
        case Tween::Ease::InOutSine:
            return 0.5f * (1.0f - std::cos(kPi * t));
    }
    return t;
}
}  // namespace

std::shared_ptr<Tween> Tween::Color(Engine& engine, std::shared_ptr<Material> material, std::string property,
                                    obl::Color to, float duration, Ease ease) {
    OBL_ASSERT_MAIN_THREAD();
    if (!material) {
        Log::Error("Tween: no material to animate '" + property + "'");
    }
    // Read before the material and property are moved away below. Without a material the target
    // stands in, and the constructor finishes the tween at once.
    const obl::Color from = material ? material->GetColor(property) : to;
    auto tween = std::make_shared<Tween>(std::move(material), std::move(property), from, to, duration, ease,
                                         engine.time().frameCount);
    engine.tweens().Add(tween);
    return tween;
}

int Tween::CancelAll(Engine& engine, const Material& material) {
    OBL_ASSERT_MAIN_THREAD();
    return engine.tweens().CancelAll(material);
}

Tween::Tween(std::shared_ptr<Material> material, std::string property, obl::Color from, obl::Color to, float duration,
             Ease ease, std::uint64_t startFrame)
    : _material(std::move(material))
    , _property(std::move(property))
    , _from(from)
    , _to(to)
    , _duration(duration)
    , _ease(ease)
    , _startFrame(startFrame) {
    // !(d > 0) also catches NaN.
    if (!_material || !(_duration > 0.0f)) {
        // There is nothing to animate over time, so the target colour is applied during
        // construction if a material exists.
        Finish();
    }
}

void Tween::Cancel() {
    OBL_ASSERT_MAIN_THREAD();
    if (_done) {
        return;
    }
    // Tells Progress to report the fraction reached instead of 1. The property keeps the last
    // colour written.
    _cancelled = true;
    _done = true;
    _material.reset();
}

float Tween::Progress() const {
    if (_done && !_cancelled) {
        return 1.0f;
    }
    return _duration > 0.0f ? Clamp01(_elapsed / _duration) : 1.0f;
}

void Tween::Tick(float deltaTime, std::uint64_t frame) {
    // A tween skips the frame it was created in, so it is not charged for time that passed before
    // it existed.
    if (_done || frame == _startFrame) {
        return;
    }
    _elapsed += deltaTime;
    // Ending here writes the exact target, even when a long frame overshoots the duration, and
    // keeps the ratio below from reaching 1.
    if (_elapsed >= _duration) {
        Finish();
        return;
    }
    _material->SetColor(_property, Lerp(_from, _to, Apply(_ease, _elapsed / _duration)));
}

void Tween::Finish() {
    // The constructor also comes here with no material.
    if (_material) {
        _material->SetColor(_property, _to);
    }
    _done = true;
    // Later Tick calls return on _done before they would use the pointer.
    _material.reset();
}

}  // namespace obl
