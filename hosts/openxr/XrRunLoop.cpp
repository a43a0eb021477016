/*
 * Drives the engine from the headset: Run repeats Pass until it returns false, then hands back
 * `_failure`, which an error on the way has set. A pass carries out the runtime's events, handles
 * a wanted exit and sends the remote pose, then runs one XR frame or, with no session running, an
 * idle engine step. Snapshot paths gather in `_snapshotsDue`, go with the next frame that draws
 * and are written by tasks kept in `_writing`.
 */
#include "hosts/openxr/XrRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "hosts/openxr/RemoteClient.h"
#include "hosts/openxr/XrDisplayService.h"
#include "hosts/openxr/XrFrameClock.h"
#include "hosts/openxr/XrHost.h"
#include "platform/meta/HeadsetEvents.h"
#include "platform/pico/AppFocus.h"
#include "scenes/ExperienceSurface.h"
#include "view/PngFile.h"

namespace obl::openxr {

namespace {

// Where the runtime's device cannot draw the scene, each eye shows this.
constexpr Color kBackground{0.06f, 0.07f, 0.10f, 1.0f};
// While no frames are due the loop steps the engine at this rate.
constexpr double kIdleFps = 72.0;
// How long a session may take to end once asked, before the run ends anyway.
constexpr double kExitGraceSeconds = 5.0;

// Hands the owner to the caller and leaves a plain pointer in `keep`, through which CarryEvents
// reports a recentre.
std::unique_ptr<XrDisplayService> MakeDisplay(XrDisplayService*& keep) {
    auto display = std::make_unique<XrDisplayService>();
    keep = display.get();
    return display;
}

}  // namespace

// `_display` is written while `_scopedDisplay` is being initialised.
XrRunLoop::XrRunLoop(XrHost& host, XrFrameClock& clock, XrUserSource* user, std::ostream& err)
    : _host(host), _clock(clock), _user(user), _err(err), _scopedDisplay(MakeDisplay(_display)) {
    _capture.surfaceMaterial = &scenes::ExperienceSurface;
}

// Waits for pictures still being written.
XrRunLoop::~XrRunLoop() { FinishSnapshots(); }

void XrRunLoop::Remote(std::unique_ptr<RemoteClient> remote) { _remote = std::move(remote); }

void XrRunLoop::RequestSnapshot(std::string path) { _snapshotsDue.push_back(std::move(path)); }

void XrRunLoop::SnapshotEvery(std::string dir, double seconds) {
    _periodic = Periodic{std::move(dir), seconds, std::nullopt, 0};
}

void XrRunLoop::PeriodicSnapshot() {
    if (!_periodic) {
        return;
    }
    const double now = _clock.Now();
    // With no `next` yet the first picture is due at once. At 2 seconds apart, one due at 10 and
    // reached at 10.3 sets the next to 12, keeping the beat; reached at 15, it sets 15.
    if (_periodic->next && now < *_periodic->next) {
        return;
    }
    // A stalled frame does not make up for the pictures it missed.
    _periodic->next = std::max(_periodic->next.value_or(now) + _periodic->seconds, now);
    // Looks at the newest write without waiting. While it is unfinished this turn is skipped, so
    // slow writes do not pile up, and the count stays, so the file names have no gap.
    const bool busy =
        !_writing.empty() && _writing.back().wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (busy) {
        return;
    }
    char name[32];
    // A count of 7 gives "view-000007.png", which sorts by name in the order taken.
    std::snprintf(name, sizeof name, "view-%06d.png", _periodic->count++);
    _snapshotsDue.push_back(_periodic->dir + "/" + name);
}

std::optional<int> XrRunLoop::Run(Engine& engine, const std::function<bool()>& keepRunning) {
    while (Pass(engine, keepRunning)) {
    }
    return _failure;
}

// One turn of the loop; false ends the run, with or without a failure.
bool XrRunLoop::Pass(Engine& engine, const std::function<bool()>& keepRunning) {
    const double cpuAtStart = XrHost::ThreadCpuSeconds();
    bool ended = false;
    CarryEvents(ended);
    if (ended || _failure) {
        return false;
    }
    // Once the exit is asked for, keepRunning is not called again and the loop goes on until
    // EndRun comes or the grace time is over.
    if (!_exiting && !keepRunning()) {
        _exiting = true;
        _exitAskedAt = _clock.Now();
        // No session is running, so there is no end to wait for.
        if (!_host.Running()) {
            return false;
        }
        _host.RequestExit();
    }
    if (_exiting && _clock.Now() - _exitAskedAt > kExitGraceSeconds) {
        Log::Warning("obl: the OpenXR runtime did not end the session in time; ending the run");
        return false;
    }
    if (_remote && _user) {
        if (const Result<void> sent = _remote->Send(_user->Pose()); !sent) {
            Log::Error("obl: " + sent.error());
            _failure = 1;
            return false;
        }
    }
    if (_host.Running()) {
        return Frame(engine, cpuAtStart);
    }
    // Nothing paces the loop without xrWaitFrame, so it sleeps about 13.9 ms (1/72 s) instead of
    // spinning. The clock gets no display time, as no frame is predicted.
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / kIdleFps));
    _clock.Tick(std::nullopt);
    engine.Step();
    return true;
}

void XrRunLoop::CarryEvents(bool& ended) {
    const XrHost::Events events = _host.Poll();
    for (const SessionAction action : events.actions) {
        // On the way out the session passes through the states of a headset
        // taken off; the app is ending, not being paused.
        if (_exiting && action != SessionAction::EndRun) {
            continue;
        }
        switch (action) {
            case SessionAction::FocusLost:
                pico::AppFocus::RaiseFocusLost();
                break;
            case SessionAction::FocusGained:
                pico::AppFocus::RaiseFocusAcquired();
                break;
            case SessionAction::HeadsetOff:
                meta::HeadsetEvents::RaiseUnmounted();
                break;
            case SessionAction::HeadsetOn:
                meta::HeadsetEvents::RaiseMounted();
                break;
            case SessionAction::EndRun:
                ended = true;
                break;
            default:
                break;
        }
    }
    if (events.recentred) {
        _display->RuntimeRecentred();
    }
    // The result is not needed here: WentAway sets `_failure`, which Pass checks right after.
    if (events.lost) {
        WentAway(*events.lost);
    }
}

// The order matters: the clock takes the predicted display time and the input is applied before
// the engine steps, and the scene is captured after it, so the picture shows this frame's state.
bool XrRunLoop::Frame(Engine& engine, double cpuAtPassStart) {
    XrHost::Frame frame;
    if (auto stop = _host.BeginFrame(frame)) {
        return Stopped(*stop);
    }
    if (frame.discardedEarlier) {
        ++_discardedFrames;
    }
    _clock.Tick(frame.displaySeconds);
    _headset.Apply(engine, frame.input, _user ? _user->Pico() : PicoChoice{});
    if (_user) {
        _user->Applied(engine);
    }
    engine.Step();
    PeriodicSnapshot();
    XrSnapshot picture;
    // A frame without views keeps the snapshots due for the next that draws.
    const bool snapshot = frame.Draws() && !_snapshotsDue.empty();
    std::optional<view::HeadView> scene;
    if (frame.Draws() && _host.DrawsScene()) {
        scene = _capture.Capture(engine, _headset.HeadPosition(), _headset.HeadRotation());
    }
    // Called even for a frame that does not draw, because OpenXR wants each begun frame ended. A
    // null scene leaves the plain background.
    if (auto stop = _host.EndFrame(frame, scene ? &*scene : nullptr, kBackground, snapshot ? &picture : nullptr)) {
        return Stopped(*stop);
    }
    if (_collectStats) {
        _stats.Add("main thread per XR frame (without the wait in xrWaitFrame)",
                   XrHost::ThreadCpuSeconds() - cpuAtPassStart - frame.waitCpuSeconds);
        _stats.Add("xrWaitFrame's return to xrEndFrame's", XrHost::SteadySeconds() - frame.waitReturnedAt);
    }
    // The futures are kept because one from std::async blocks in its destructor: dropped here, it
    // would hold up the frame until the file was written.
    if (snapshot) {
        // Composed and written off the main thread; the frame only paid for the copies.
        _writing.push_back(std::async(
            std::launch::async, [picture = std::move(picture), paths = std::move(_snapshotsDue)]() -> Result<void> {
                const view::RgbaImage composed = picture.Compose();
                for (const std::string& path : paths) {
                    OBL_TRY(view::PngFile::Write(composed, path));
                }
                return {};
            }));
        // A moved-from vector has no promised content; clearing makes it surely empty.
        _snapshotsDue.clear();
    }
    return true;
}

// An announced loss ends the run without a failure; any other stop counts as one.
bool XrRunLoop::Stopped(const FrameStop& stop) {
    if (!stop.lossPending) {
        return WentAway(stop.why);
    }
    Log::Info("obl: the OpenXR runtime is ending the session (" + stop.why + "); the run ends");
    return false;
}

bool XrRunLoop::WentAway(const std::string& why) {
    Log::Error("obl: the OpenXR runtime went away: " + why);
    _failure = 1;
    return false;
}

// Waits for every write and reports each failure rather than stopping at the first. A future gives
// its result once, so the list is cleared and a second call finds nothing.
bool XrRunLoop::FinishSnapshots() {
    bool ok = true;
    for (auto& writing : _writing) {
        if (const Result<void> written = writing.get(); !written) {
            _err << "obl run: " << written.error() << '\n';
            ok = false;
        }
    }
    _writing.clear();
    return ok;
}

}  // namespace obl::openxr
