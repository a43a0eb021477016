/*
 * Plays a burst from a single clock, the optional _time, which is empty when nothing plays. Play
 * sets it to zero, Update advances it each frame, and Stop or reaching duration empties it. No
 * particle is stored: Particle computes place and fade from the index and the clock.
 */
#include "engine/ParticleSystem.h"

#include <cmath>
#include <numbers>

#include "engine/Engine.h"
#include "engine/ThreadCheck.h"
#include "engine/Transform.h"

namespace obl {

namespace {

// Spreads the particles evenly over the upper sphere (golden-angle spiral):
// fixed per index, so the same burst draws the same way every frame.
Vec3 Direction(int index, int count) {
    const float golden = std::numbers::pi_v<float> * (3.0f - std::sqrt(5.0f));
    // Heights stay above zero: with 24 particles, index 0 gets about 0.979 and index 23 about
    // 0.021.
    const float up = 1.0f - (static_cast<float>(index) + 0.5f) / static_cast<float>(count);
    const float ring = std::sqrt(std::max(0.0f, 1.0f - up * up));
    const float angle = golden * static_cast<float>(index);
    return Vec3{ring * std::cos(angle), up, ring * std::sin(angle)};
}

}  // namespace

void ParticleSystem::Play() {
    OBL_ASSERT_MAIN_THREAD();
    _time = 0.0f;
    ++_bursts;
}

void ParticleSystem::Stop() {
    OBL_ASSERT_MAIN_THREAD();
    _time.reset();
}

void ParticleSystem::Update() {
    if (!_time) {
        return;
    }
    *_time += engine().time().deltaTime;
    if (*_time >= duration) {
        _time.reset();
    }
}

std::optional<ParticleSystem::ParticleState> ParticleSystem::Particle(int index) const {
    // The duration check guards the division below, since _time is 0 between Play and the next
    // Update even when duration is 0.
    if (!_time || index < 0 || index >= maxParticles || duration <= 0.0f) {
        return std::nullopt;
    }
    const float t = *_time;
    const Vec3 offset = Direction(index, maxParticles) * (startSpeed * t) + gravity * (0.5f * t * t);
    return ParticleState{transform().position() + offset, 1.0f - t / duration};
}

}  // namespace obl
