#include "engine/Input.h"

#include "engine/ThreadCheck.h"

namespace obl {

void Input::SetKey(Key key, bool down) {
    OBL_ASSERT_MAIN_THREAD();
    _reported[Index(key)] = down;
}

void Input::BeginFrame() {
    _before = _now;
    _now = _reported;
}

}  // namespace obl
