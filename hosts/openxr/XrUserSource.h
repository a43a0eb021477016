#pragma once
// Who wears the headset when nobody does: a scripted user. The OpenXR host
// asks it before every frame for the pose and input the test runtime's
// remote driver should report, and for the PICO choices a runtime does not
// carry (which input the PICO system has active, which controller model it
// is); after the frame's input is in the scene it may look at what became of
// it. A headset build runs without one. Main thread only.

#include <optional>

#include "hosts/openxr/RemotePacket.h"
#include "platform/pico/PicoSettings.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::openxr {

struct PicoChoice {
    /// Absent until the user has picked a PICO input.
    std::optional<pico::ActiveInputDevice> input;
    pico::ControllerDevice controller = pico::ControllerDevice::PICO4;
};

class XrUserSource {
public:
    virtual ~XrUserSource() = default;

    /// The head, hands and controllers the remote driver should report.
    virtual RemoteState Pose() const = 0;
    virtual PicoChoice Pico() const = 0;
    /// After the frame's input was applied, before the engine steps.
    virtual void Applied(Engine& engine) = 0;
};

}  // namespace obl::openxr
