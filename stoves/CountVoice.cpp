#include "stoves/CountVoice.h"

#include "engine/AudioSource.h"
#include "stoves/StickCounter.h"

namespace obl {

void CountVoice::Start() {
    Event<int>* countChanged = zone ? zone->StickCountChanged() : nullptr;
    if (!countChanged) {
        return;
    }
    _lastCount = static_cast<int>(zone->sticks.size());
    _subscription = countChanged->Subscribe([this](int count) { OnCountChanged(count); });
}

void CountVoice::OnCountChanged(int count) {
    const bool rose = count > _lastCount;
    _lastCount = count;
    if (!rose || count < 1 || count > static_cast<int>(numbers.size()) || !voice) {
        return;
    }
    if (const auto& clip = numbers[static_cast<std::size_t>(count - 1)]) {
        voice->PlayOneShot(clip);
    }
}

}  // namespace obl
