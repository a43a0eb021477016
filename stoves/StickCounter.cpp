#include "stoves/StickCounter.h"

#include <algorithm>

#include "engine/Collider.h"
#include "engine/Describe.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "stoves/Stick.h"

namespace obl {

namespace {

// Only the collider's own object counts: a stick is one object with its
// collider, and a part of something else inside the zone is no stick.
Stick* StickOf(const Collider& other) { return other.gameObject().GetComponent<Stick>(); }

}  // namespace

void StickCounter::SetStickCountChangedEvent(bool present) {
    if (present) {
        _stickCountChanged.emplace();
    } else {
        _stickCountChanged.reset();
    }
}

bool StickCounter::IsStickExist(const Stick& stick) const { return Find(stick) != sticks.end(); }

std::vector<Ref<Stick>>::const_iterator StickCounter::Find(const Stick& stick) const {
    return std::find_if(sticks.begin(), sticks.end(), [&stick](const Ref<Stick>& s) { return s == &stick; });
}

void StickCounter::OnTriggerEnter(Collider& other) {
    Stick* stick = StickOf(other);
    if (!stick || IsStickExist(*stick)) {
        return;
    }
    sticks.emplace_back(stick);
    Log::Info(Describe(*stick) + " added", this);
    AnnounceCount();
}

void StickCounter::OnTriggerExit(Collider& other) {
    Stick* stick = StickOf(other);
    if (!stick) {
        return;
    }
    const auto held = Find(*stick);
    if (held == sticks.end()) {
        return;
    }
    sticks.erase(held);
    AnnounceCount();
}

void StickCounter::AnnounceCount() {
    if (_stickCountChanged) {
        _stickCountChanged->Invoke(static_cast<int>(sticks.size()));
    }
}

}  // namespace obl
