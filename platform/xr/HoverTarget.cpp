/*
 * Keeps the hovering pointers as a vector without duplicates, so a single EndHover undoes any
 * number of BeginHover calls by the same pointer.
 */
#include "platform/xr/HoverTarget.h"

#include <algorithm>

#include "engine/ThreadCheck.h"

namespace obl::xr {

void HoverTarget::BeginHover(PointerId pointer) {
    OBL_ASSERT_MAIN_THREAD();
    if (std::find(_hovering.begin(), _hovering.end(), pointer) == _hovering.end()) {
        _hovering.push_back(pointer);
    }
}

void HoverTarget::EndHover(PointerId pointer) {
    OBL_ASSERT_MAIN_THREAD();
    std::erase(_hovering, pointer);
}

}  // namespace obl::xr
