#include "stoves/StickCounter.h"

#include "stoves/Stick.h"

namespace obl {

void StickCounter::SetStickCountChangedEvent(bool present) {
    if (present) {
        _stickCountChanged.emplace();
    } else {
        _stickCountChanged.reset();
    }
}

bool StickCounter::IsStickExist(const Stick& stick) const {
    (void)stick;
    return false;
}

void StickCounter::OnTriggerEnter(Collider& other) { (void)other; }

void StickCounter::OnTriggerExit(Collider& other) { (void)other; }

}  // namespace obl
