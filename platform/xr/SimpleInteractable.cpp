/*
 * Raises the event only while the component takes selections, and tells the caller whether it did.
 */
#include "platform/xr/SimpleInteractable.h"

#include "engine/ThreadCheck.h"

namespace obl::xr {

bool SimpleInteractable::Select() {
    OBL_ASSERT_MAIN_THREAD();
    if (!isActiveAndEnabled()) {
        return false;
    }
    selectEntered.Invoke();
    return true;
}

}  // namespace obl::xr
