#pragma once
// Pauses the whole app while the headset is off and, unless a video download
// runs, restarts the active scene once it has stayed off for 8 s of real time.
// Putting it back on in time resumes where the user was and recentres the
// tracking pose. After an experience has played to its end, off only pauses
// and on restarts the scene at once. The headset SDK's mount events and the
// PICO SDK's focus events both lead here. Main thread only.

#include <optional>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace obl {

class MountHeadsetController : public Component {
public:
    /// How long the headset may stay off before the scene starts over.
    static constexpr double RestartAfterSeconds = 8.0;

    /// The headset has been put on, or the app regained focus.
    void OnHeadsetMounted();
    /// The headset has been taken off, or the app lost focus.
    void OnHeadsetUnmounted();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    Routine RestartAfterWait();
    void StopRestart();
    void ReloadActiveScene();

    std::optional<RoutineHandle> _restart;
    bool _subscribed = false;
};

}  // namespace obl
