/*
 * Turns an interaction state into a string literal, which callers must not free.
 */
#include "platform/meta/RayInteractable.h"

namespace obl::meta {

const char* ToString(InteractableState state) {
    switch (state) {
        case InteractableState::Normal:
            return "Normal";
        case InteractableState::Hover:
            return "Hover";
        case InteractableState::Select:
            return "Select";
        case InteractableState::Disabled:
            return "Disabled";
    }
    // Reached only by a value outside the named states, such as a cast integer.
    return "Normal";
}

}  // namespace obl::meta
