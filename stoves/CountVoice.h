#pragma once
// Counts aloud as sticks go into a counting zone: "eins", "zwei", "drei"
// each time the zone's count rises to that number. A stick taken out is not
// announced, so putting it back counts it again. Listens from its first
// frame to the zone's event, if the zone has one.
//
// The count is our addition and never talks over the scene's own sounds
// (`partSounds`: praise, reminders, quiz feedback): a count waits while one
// of them plays, one that is speaking stops when one begins, and the last
// number is left out when one plays then, since the praise answers it. A
// count never overlaps the one before; sticks that come faster than the
// voice speaks are announced by their latest number. Decided after all
// updates, so a sound the scene starts in the same frame is seen. Main
// thread only.

#include <array>
#include <memory>
#include <optional>
#include <vector>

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
    /// The scene's own sounds, which the count gives way to.
    std::vector<Ref<AudioSource>> partSounds;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void OnCountChanged(int count);
    bool PartSpeaks() const;

    Subscription _subscription;
    int _lastCount = 0;
    /// The number still to be said.
    std::optional<int> _pending;
};

}  // namespace obl
