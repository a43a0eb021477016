#pragma once
// Where the scene is heard from, usually on the main camera's object. An
// audio filter on this object takes the whole mix; a filter anywhere else
// takes only the sound of the sources on its own object (AudioBus).

#include "engine/Component.h"

namespace obl {

class AudioListener : public Component {};

}  // namespace obl
