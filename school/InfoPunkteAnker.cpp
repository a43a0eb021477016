/*
 * Finds the head through the camera rig when needed and copies only its position each LateUpdate.
 */
#include "school/InfoPunkteAnker.h"

#include "interaction/HeadAnchor.h"

namespace obl {

void InfoPunkteAnker::LateUpdate() {
    if (!_kopf) {
        _kopf = HeadAnchor::Resolve(cameraRig.Get());
    }
    if (const Transform* kopf = _kopf.Get()) {
        transform().SetPosition(kopf->position());
    }
}

}  // namespace obl
