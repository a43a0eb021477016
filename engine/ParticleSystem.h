#pragma once
// A burst of particles, as a flame or a firework shows: Play starts a burst
// of `maxParticles` that fly out from the object's origin and fade over
// `duration` seconds of scaled time; Play again starts it afresh. The logic
// only plays and stops it; the head-view renderer asks Particle(i) for where
// each particle stands, so a burst looks the same however often it is drawn.
//
// Main thread only.

#include <cstdint>
#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"

namespace obl {

class ParticleSystem final : public Component {
public:
    /// Seconds a burst lasts.
    float duration = 1.0f;
    int maxParticles = 24;
    /// Metres per second at which particles leave the origin.
    float startSpeed = 1.5f;
    /// Metres, the drawn size of one particle.
    float startSize = 0.04f;
    Color startColor{1.0f, 0.6f, 0.1f, 1.0f};
    /// Added to a particle's velocity each second (y up); fireworks fall.
    Vec3 gravity{0.0f, -1.0f, 0.0f};

    void Play();
    void Stop();
    bool isPlaying() const { return _time.has_value(); }
    /// Seconds since the running burst started.
    float time() const { return _time.value_or(0.0f); }
    /// Bursts started so far.
    std::uint64_t bursts() const { return _bursts; }

    struct ParticleState {
        /// World position.
        Vec3 position;
        /// 1 at the start of the burst, 0 at its end.
        float alpha = 0.0f;
    };
    /// Particle `index` of the running burst; absent when none plays or the
    /// index is out of range.
    std::optional<ParticleState> Particle(int index) const;

protected:
    void Update() override;

private:
    std::optional<float> _time;
    std::uint64_t _bursts = 0;
};

}  // namespace obl
