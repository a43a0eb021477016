#pragma once
// The scripted user of an OpenXR run as the test runtime's remote driver
// takes it: the head pose, and each hand's controller where the user holds
// it (or the tracked hand's palm), pointing at what aim (right) or xr-aim
// (left) chose and else at the floor, with the fingers' curl of the hand's
// gesture and the trigger and squeeze of its buttons. Pure.

#include "xr/RemotePacket.h"

namespace obl::app {

class SimulatedHeadset;

class RemoteUser {
public:
    static openxr::RemoteState From(const SimulatedHeadset& user);
};

}  // namespace obl::app
