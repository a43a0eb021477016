#pragma once
// Where the main thread and the audio thread meet: the audio sources that may
// play and the audio filter components, under one lock. The main thread
// registers and unregisters (sources on enable/disable, filter components on
// enable/disable through Component), the audio thread renders blocks through
// Render while holding the same lock, so a source or filter is never touched
// after it was disabled or destroyed.
//
// Filter rule: an enabled filter component (IsAudioFilter() true) on an
// active object takes the sound of the audio sources on its own object
// (mixed apart, then into the whole); a filter on the object of the
// AudioListener takes the whole mix. Filters on one object run in the order
// in which they were enabled; a filter on an object with neither sources nor
// a listener hears nothing. A filter that throws is logged and skipped until
// it is enabled again. The end of the mix goes through a limiter, so no
// sample leaves ±1.0.
//
// Process-wide (one engine, one audio output per process), like the log.

#include <mutex>
#include <span>

namespace obl {

class AudioSource;
class AudioStream;
class Component;

class AudioBus {
public:
    /// The lock shared with the audio thread. Held while a block renders.
    static std::mutex& Mutex();

    /// Main thread; each takes the lock.
    static void AddSource(AudioSource& source);
    static void RemoveSource(AudioSource& source);
    static void AddFilter(Component& filter);
    static void RemoveFilter(Component& filter);
    /// Streams mixed as they are, without a source (a video's sound played
    /// directly); the owner removes its stream before destroying it.
    static void AddStream(AudioStream& stream);
    static void RemoveStream(AudioStream& stream);

    /// True while an AudioMixer exists; sources then leave their playback
    /// position to it instead of advancing it per frame.
    static bool MixerAttached();
    static void AttachMixer();
    static void DetachMixer();

    /// Fills `block` (interleaved, `channels` per frame) with the mix of the
    /// registered sources and streams at `sampleRate`, each object's sources
    /// through that object's filters, then the listener's filters over the
    /// whole and the limiter.
    /// Takes the lock. Called by the mixer, on its audio thread or on the
    /// caller's thread when a test pumps it. No allocation.
    static void Render(std::span<float> block, int channels, int sampleRate);
};

}  // namespace obl
