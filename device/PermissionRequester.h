#pragma once
// Asks Android once, at its scene's first frame, for reading external
// storage unless it is granted. Only asks. Main thread only.

#include "engine/Component.h"

namespace obl {

class PermissionRequester : public Component {
protected:
    void Start() override;
};

}  // namespace obl
