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

namespace obl::app {

class Zaehlstimme : public Component {
public:
    Ref<StickCounter> zone;
    Ref<AudioSource> stimme;
    /// The spoken 1, 2, 3.
    std::array<std::shared_ptr<AudioClip>, 3> zahlen;

protected:
    void Start() override;

private:
    void Gezaehlt(int anzahl);

    Subscription _abo;
    int _zuletzt = 0;
};

}  // namespace obl::app
