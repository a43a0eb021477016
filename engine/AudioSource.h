#pragma once
// Plays audio clips: its own `clip` (Play, from the start) and any number of
// one-shot clips on top (PlayOneShot). While an AudioMixer renders, playback
// advances with the mixer's output; without one (tests on a manual clock, a
// host without sound) it advances with real time once per frame, so a clip
// still ends when its length has passed, whatever the time scale.
//
// Sound that arrives while it plays (a video's sound track) comes through
// the source's stream, with the source's volume.
//
// Threads: the play state is shared with the audio thread under AudioBus's
// lock, which every member here takes (the stream is fed without it). `volume` and `loop` are read by the
// audio thread while it mixes and are therefore atomics; `clip` is read only
// on the main thread (Play hands the audio thread its own reference).
// Everything else: main thread only. Do not call these from OnAudioFilterRead
// (the bus lock is held there).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioStream.h"
#include "engine/Component.h"

namespace obl {

class AudioSource final : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;

    /// The clip Play() plays. Changing it does not change what plays now.
    std::shared_ptr<AudioClip> clip;
    /// Gain of everything this source plays, 0..1 (values outside are clamped
    /// when mixing). Takes effect on the next mixed block.
    std::atomic<float> volume{1.0f};
    /// Whether Play()'s clip starts again at its end (one-shots never loop).
    std::atomic<bool> loop{false};
    /// Play `clip` each time the component becomes enabled and active.
    bool playOnAwake = false;

    /// Plays `clip` from its start, replacing what Play() played before
    /// (one-shots go on). Warns and does nothing without a clip or while the
    /// component is not active and enabled.
    void Play();
    /// Plays `oneShot` once on top of whatever plays, scaled by `volumeScale`;
    /// neither stops nor is stopped by Play(). Stop() ends it. Ignored without
    /// a clip; warns while the component is not active and enabled.
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1.0f);
    /// Stops Play()'s clip and every one-shot.
    void Stop();

    /// True while Play()'s clip or any one-shot still plays.
    bool isPlaying() const;
    /// Position of Play()'s clip in seconds; 0 when it does not play.
    float time() const;
    /// Moves Play()'s clip to `seconds` (clamped into the clip); no effect
    /// when it does not play.
    void SetTime(float seconds);

    /// The streaming input, made on first use: interleaved stereo at 48 kHz
    /// pushed here plays through this source while it is active and enabled;
    /// disabling the source drops what is queued. Main thread only (it is the
    /// stream's one producer).
    AudioStream& stream();

    /// A voice: one clip being played. Read and advanced by the audio thread
    /// under AudioBus's lock; only the main thread adds or removes voices, so
    /// a clip is never released on the audio thread.
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0.0;  // in clip frames
        float volumeScale = 1.0f;
        bool oneShot = false;
        bool done = false;
        // Main thread: the frame of Play, whose delta passed before it began.
        std::uint64_t startFrame = 0;
    };

    /// Mixes every live voice into an interleaved block of `channels` at
    /// `sampleRate` and advances them. Called by AudioBus with its lock held.
    void MixInto(std::span<float> block, int channels, int sampleRate);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool CanPlay(const char* what) const;
    Voice* MainVoice();
    const Voice* MainVoice() const;
    void SweepDone();  // bus lock held

    std::vector<Voice> _voices;
    // Set once under the bus lock; drained by the audio thread.
    std::unique_ptr<AudioStream> _stream;
    bool _onBus = false;
};

}  // namespace obl
