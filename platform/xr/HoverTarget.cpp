#include "platform/xr/HoverTarget.h"

#include <algorithm>

namespace obl::xr {

void HoverTarget::BeginHover(PointerId pointer) {
    if (std::find(_hovering.begin(), _hovering.end(), pointer) == _hovering.end()) {
        _hovering.push_back(pointer);
    }
}

void HoverTarget::EndHover(PointerId pointer) { std::erase(_hovering, pointer); }

}  // namespace obl::xr
