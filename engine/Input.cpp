/*
 * Gathers key changes as they are reported and publishes them once per frame; repeated reports of
 * the same state add no new press or release.
 */
#include "engine/Input.h"

#include <utility>

#include "engine/ThreadCheck.h"

namespace obl {

void Input::SetKey(Key key, bool down) {
    OBL_ASSERT_MAIN_THREAD();
    const std::size_t k = Index(key);
    if (down && !_reported[k]) {
        _wentDown[k] = true;
    } else if (!down && _reported[k]) {
        _wentUp[k] = true;
    }
    _reported[k] = down;
}

void Input::BeginFrame() {
    _now = _reported;
    _down = std::exchange(_wentDown, {});
    _up = std::exchange(_wentUp, {});
}

}  // namespace obl
