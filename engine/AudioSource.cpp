/*
 * Keeps a list of voices, one per clip being played, and has two ways to advance them. With a
 * mixer attached, MixInto advances them as it renders on the audio thread; otherwise Update moves
 * them by elapsed real time. Both only mark a finished voice done. The main thread erases it later
 * under AudioBus's lock, so the clip reference is dropped there. OnEnable and OnDisable put the
 * source on the bus and take it off, and disabling also ends all playback.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <mutex>

#include "engine/AudioBus.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl {

AudioSource::~AudioSource() {
    // OnDisable clears _onBus, so this covers only a source destroyed while still registered,
    // which the bus would otherwise keep referring to.
    if (_onBus) {
        AudioBus::RemoveSource(*this);
    }
}

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled()) {
        return true;
    }
    Log::Warning(std::string("AudioSource '") + gameObject().Name() + "': " + what +
                     " ignored, the source is not active and enabled",
                 this);
    return false;
}

void AudioSource::Play() {
    OBL_ASSERT_MAIN_THREAD();
    if (!clip) {
        Log::Warning("AudioSource '" + gameObject().Name() + "': Play without a clip", this);
        return;
    }
    if (!CanPlay("Play")) {
        return;
    }
    std::lock_guard lock(AudioBus::Mutex());
    // Drops the previous main voice and finished one-shots but keeps live one-shots. At most one
    // voice therefore has oneShot false, which MainVoice relies on.
    std::erase_if(_voices, [](const Voice& v) { return !v.oneShot || v.done; });
    _voices.push_back(Voice{clip, 0.0, 1.0f, false, false, engine().time().frameCount});
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    OBL_ASSERT_MAIN_THREAD();
    if (!oneShot || !CanPlay("PlayOneShot")) {
        return;
    }
    std::lock_guard lock(AudioBus::Mutex());
    SweepDone();
    _voices.push_back(Voice{std::move(oneShot), 0.0, volumeScale, true, false, engine().time().frameCount});
}

void AudioSource::Stop() {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(AudioBus::Mutex());
    _voices.clear();
}

bool AudioSource::isPlaying() const {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(AudioBus::Mutex());
    return std::any_of(_voices.begin(), _voices.end(), [](const Voice& v) { return !v.done; });
}

float AudioSource::time() const {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(AudioBus::Mutex());
    const Voice* v = MainVoice();
    return v ? static_cast<float>(v->position / v->clip->frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
    OBL_ASSERT_MAIN_THREAD();
    std::lock_guard lock(AudioBus::Mutex());
    if (Voice* v = MainVoice()) {
        const double frame = static_cast<double>(seconds) * v->clip->frequency();
        // The last valid position is samples - 1: seeking to 9 s in a 5 s clip at 48000 Hz asks
        // for frame 432000 and lands on 239999.
        v->position = std::clamp(frame, 0.0, static_cast<double>(v->clip->samples() - 1));
    }
}

AudioSource::Voice* AudioSource::MainVoice() {
    for (Voice& v : _voices) {
        if (!v.oneShot && !v.done) {
            return &v;
        }
    }
    return nullptr;
}

const AudioSource::Voice* AudioSource::MainVoice() const { return const_cast<AudioSource*>(this)->MainVoice(); }

AudioStream& AudioSource::stream() {
    OBL_ASSERT_MAIN_THREAD();
    if (!_stream) {
        // Allocated before the lock is taken, so the audio thread waits only for the pointer move;
        // MixInto tests that pointer under the same lock.
        auto made = std::make_unique<AudioStream>();
        std::lock_guard lock(AudioBus::Mutex());
        _stream = std::move(made);
    }
    return *_stream;
}

void AudioSource::SweepDone() {
    std::erase_if(_voices, [](const Voice& v) { return v.done; });
}

void AudioSource::MixInto(std::span<float> block, int channels, int sampleRate) {
    const float gain = std::clamp(volume.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const bool loops = loop.load(std::memory_order_relaxed);
    for (Voice& v : _voices) {
        if (v.done) {
            continue;
        }
        // Clip frames per output frame: a 24000 Hz clip in a 48000 Hz block advances 0.5 each.
        const double step = static_cast<double>(v.clip->frequency()) / sampleRate;
        if (!v.clip->MixInto(block, channels, v.position, step, gain * v.volumeScale, loops && !v.oneShot)) {
            v.done = true;
        }
    }
    if (_stream) {
        _stream->MixInto(block, channels, sampleRate, gain);
    }
}

void AudioSource::OnEnable() {
    AudioBus::AddSource(*this);
    _onBus = true;
    if (playOnAwake && clip) {
        Play();
    }
}

void AudioSource::OnDisable() {
    AudioBus::RemoveSource(*this);
    _onBus = false;
    // Stop takes the bus lock itself, so it must not be called with that lock held.
    Stop();
    if (_stream) {
        _stream->Clear();
    }
}

void AudioSource::Update() {
    std::lock_guard lock(AudioBus::Mutex());
    if (!AudioBus::MixerAttached()) {
        const Time& t = engine().time();
        const bool loops = loop.load(std::memory_order_relaxed);
        for (Voice& v : _voices) {
            // A voice started this frame is skipped because the current delta elapsed before it
            // began. On later frames, 0.02 s moves a 44100 Hz clip by 882 frames.
            if (v.done || v.startFrame == t.frameCount) {
                continue;
            }
            if (!v.clip->Advance(v.position, double{t.unscaledDeltaTime} * v.clip->frequency(), loops && !v.oneShot)) {
                v.done = true;
            }
        }
    }
    // Runs with a mixer too, since this is where voices that MixInto marked done are released.
    SweepDone();
}

}  // namespace obl
