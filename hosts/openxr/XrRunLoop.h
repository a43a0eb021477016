#pragma once
// The OpenXR host's frame loop: the OpenXR runtime paces it (xrWaitFrame),
// its predicted display times are the engine's time, its head pose and input
// drive the scene (XrHeadset), the scene is captured at the end of each frame
// and drawn into both eyes, and its session states become the platform
// events (docs/xr.md has the mapping). With a scripted user (XrUserSource)
// its pose goes to the test runtime's remote driver before every frame. A run
// asked to stop (the scenario's end, a signal) asks the runtime to end the
// session and ends once it has. Main thread only.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Result.h"
#include "hosts/openxr/FrameStats.h"
#include "hosts/openxr/XrFrameCycle.h"
#include "hosts/openxr/XrHeadset.h"
#include "hosts/openxr/XrUserSource.h"
#include "platform/meta/DisplayService.h"
#include "view/HeadViewCapture.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::openxr {

class RemoteClient;
class XrDisplayService;
class XrFrameClock;
class XrHost;

class XrRunLoop {
public:
    /// `user`: the scripted user, or nullptr (a person, or nobody, wears the headset).
    XrRunLoop(XrHost& host, XrFrameClock& clock, XrUserSource* user, std::ostream& err);
    ~XrRunLoop();

    /// The scripted user's line to the runtime, or none (a plain run).
    void Remote(std::unique_ptr<RemoteClient> remote);
    /// Both eyes side by side from the app's own swapchain images, at the
    /// end of the next frame that draws.
    void RequestSnapshot(std::string path);
    /// Also a picture every `seconds` of engine time, DIR/view-NNNNNN.png;
    /// skipped while the last one is still being written.
    void SnapshotEvery(std::string dir, double seconds);
    /// Records the frame statistics (Stats) from now on.
    void CollectStats() { _collectStats = true; }

    /// Steps frames until `keepRunning` says no and the session has ended;
    /// absent then, or 1 when the runtime went away (the reason logged).
    std::optional<int> Run(Engine& engine, const std::function<bool()>& keepRunning);
    /// Waits for the snapshots still being written; false when any failed.
    bool FinishSnapshots();

    const XrHeadset& Headset() const { return _headset; }
    /// The main thread's work per frame (without the wait in xrWaitFrame) and
    /// the time from xrWaitFrame's return to the end of xrEndFrame.
    const FrameStats& Stats() const { return _stats; }
    /// Frames the runtime dropped (xrBeginFrame's XR_FRAME_DISCARDED).
    int DiscardedFrames() const { return _discardedFrames; }

private:
    /// One pass: events, then a frame (or an idle step). False once the run is over.
    bool Pass(Engine& engine, const std::function<bool()>& keepRunning);
    void CarryEvents(bool& ended);
    bool Frame(Engine& engine, double cpuAtPassStart);
    /// A loss pending ends the run as the session's end does, anything
    /// else as WentAway; false.
    bool Stopped(const FrameStop& stop);
    /// Logs why and makes the run's end a failure; false.
    bool WentAway(const std::string& why);

    XrHost& _host;
    XrFrameClock& _clock;
    XrUserSource* _user;
    std::ostream& _err;
    XrDisplayService* _display = nullptr;
    meta::ScopedDisplayService _scopedDisplay;
    std::unique_ptr<RemoteClient> _remote;
    XrHeadset _headset;
    view::HeadViewCapture _capture;
    bool _exiting = false;
    double _exitAskedAt = 0.0;
    std::optional<int> _failure;
    bool _collectStats = false;
    FrameStats _stats;
    int _discardedFrames = 0;
    void PeriodicSnapshot();

    std::vector<std::string> _snapshotsDue;
    struct Periodic {
        std::string dir;
        double seconds = 0.0;
        std::optional<double> next;
        int count = 0;
    };
    std::optional<Periodic> _periodic;
    std::vector<std::future<Result<void>>> _writing;
};

}  // namespace obl::openxr
