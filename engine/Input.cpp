#include "engine/Input.h"

namespace obl {

void Input::SetKey(Key key, bool down) { _reported[Index(key)] = down; }

void Input::BeginFrame() {
    _before = _now;
    _now = _reported;
}

}  // namespace obl
