/*
 * Each late update folds both hover sources into one flag and mirrors it onto the frame object;
 * either target may be absent. Disabling hides the frame, so no highlight stays on unattended.
 */
#include "interaction/HoverFrame.h"

#include "engine/SceneObject.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

void HoverFrame::LateUpdate() {
    SceneObject* f = frame.Get();
    if (!f) {
        return;
    }
    const xr::HoverTarget* xri = xriTreffer.Get();
    const meta::RayInteractable* ray = zielTreffer.Get();
    const bool hovered = (xri && xri->IsHovered()) || (ray && ray->State() == meta::InteractableState::Hover);
    if (f->activeSelf() != hovered) {
        f->SetActive(hovered);
    }
}

void HoverFrame::OnDisable() {
    if (SceneObject* f = frame.Get()) {
        f->SetActive(false);
    }
}

}  // namespace obl
