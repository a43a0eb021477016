/*
 * Holds at most one number to say: the zone's event writes `_pending`, and LateUpdate speaks it
 * once the scene's sounds and the voice are quiet.
 */
#include "stoves/CountVoice.h"

#include <algorithm>

#include "engine/AudioSource.h"
#include "stoves/StickCounter.h"

namespace obl {

void CountVoice::Start() {
    Event<int>* countChanged = zone ? zone->StickCountChanged() : nullptr;
    if (!countChanged) {
        return;
    }
    // Sticks already inside set the base: with two there, the first number announced is 3.
    _lastCount = static_cast<int>(zone->sticks.size());
    _subscription = countChanged->Subscribe([this](int count) { OnCountChanged(count); });
}

void CountVoice::OnCountChanged(int count) {
    const bool rose = count > _lastCount;
    // Stored on a fall as well, or the counts 2, 1, 2 would not rise the second time.
    _lastCount = count;
    if (rose && count >= 1 && count <= static_cast<int>(numbers.size())) {
        _pending = count;
    }
}

bool CountVoice::PartSpeaks() const {
    return std::any_of(partSounds.begin(), partSounds.end(), [](const Ref<AudioSource>& sound) {
        const AudioSource* source = sound.Get();
        return source && source->isPlaying();
    });
}

void CountVoice::LateUpdate() {
    AudioSource* speaker = voice.Get();
    if (!speaker) {
        return;
    }
    if (PartSpeaks()) {
        if (speaker->isPlaying()) {
            speaker->Stop();
        }
        if (_pending == static_cast<int>(numbers.size())) {
            _pending.reset();
        }
        return;
    }
    if (!_pending || speaker->isPlaying()) {
        return;
    }
    const auto& clip = numbers[static_cast<std::size_t>(*_pending - 1)];
    // Cleared before the clip is tested, so a number without a clip is dropped and not retried
    // each frame.
    _pending.reset();
    if (clip) {
        speaker->PlayOneShot(clip);
    }
}

}  // namespace obl
