#pragma once
// A counting zone on a trigger volume (the basket's, the fireplace's): keeps
// the sticks inside it in order of entry, without duplicates, and announces
// their number after each change. The list lives as long as the scene, so a
// zone shown again still holds the sticks counted before. Main thread only.

#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace obl {

class Stick;

class StickCounter : public Component {
public:
    /// The sticks inside the zone, in order of entry.
    std::vector<Ref<Stick>> sticks;

    /// Raised with the number of sticks after each change; absent when the
    /// scene gives the zone no event object, and the counter then counts
    /// silently. Listeners are (object, member) pairs so that an owner can
    /// remove exactly its own.
    Event<int>* StickCountChanged() { return _stickCountChanged ? &*_stickCountChanged : nullptr; }
    /// For the scene set-up: gives the zone its event object, or takes it.
    void SetStickCountChangedEvent(bool present);

    bool IsStickExist(const Stick& stick) const;

protected:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    std::vector<Ref<Stick>>::const_iterator Find(const Stick& stick) const;
    void AnnounceCount();

    std::optional<Event<int>> _stickCountChanged{std::in_place};
};

}  // namespace obl
