#pragma once
// Counts aloud as sticks go into a counting zone: "eins", "zwei", "drei"
// each time the zone's count rises to that number. A stick taken out is not
// announced, so putting it back counts it again. Listens from its first
// frame to the zone's event, if the zone has one. Main thread only.

#include <array>
#include <memory>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace obl {
class AudioSource;
class StickCounter;
}  // namespace obl

namespace obl {

class CountVoice : public Component {
public:
    Ref<StickCounter> zone;
    Ref<AudioSource> voice;
    /// The spoken 1, 2, 3.
    std::array<std::shared_ptr<AudioClip>, 3> numbers;

protected:
    void Start() override;

private:
    void OnCountChanged(int count);

    Subscription _subscription;
    int _lastCount = 0;
};

}  // namespace obl
