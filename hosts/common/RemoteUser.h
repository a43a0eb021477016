#pragma once
// The scripted user of an OpenXR run as the test runtime's remote driver
// takes it: the head pose, and each hand's controller where the user holds
// it (or the tracked hand's palm), pointing at what aim (right) or xr-aim
// (left) chose and else at the floor, with the fingers' curl of the hand's
// gesture and the trigger and squeeze of its buttons; and the PICO choices
// the scenario made. `From` is pure.

#include "hosts/openxr/XrUserSource.h"

namespace obl::app {

class SimulatedHeadset;

class RemoteUser : public openxr::XrUserSource {
public:
    explicit RemoteUser(SimulatedHeadset& user) : _user(user) {}

    static openxr::RemoteState From(const SimulatedHeadset& user);

    openxr::RemoteState Pose() const override { return From(_user); }
    openxr::PicoChoice Pico() const override;
    void Applied(Engine& engine) override;

private:
    SimulatedHeadset& _user;
};

}  // namespace obl::app
