#pragma once
// The PNG pictures of the head view that `obl run` writes: those of the
// scenario's snapshot steps and, with --snapshot-every, one every so many
// seconds. At the end of a frame that needs a picture the scene is copied on
// the main thread; rendering and writing happen on the snapshot thread,
// which exists only once a picture is asked for. Main thread only.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/desktop/CommandLine.h"
#include "view/HeadViewCapture.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::view {
class SnapshotWorker;
}  // namespace obl::view

namespace obl::app {

class SimulatedHeadset;

class HeadViewSnapshots {
public:
    HeadViewSnapshots(const RunOptions& options, std::ostream& err);
    ~HeadViewSnapshots();

    /// A picture for `file` at the end of this frame.
    void Request(const std::string& file);
    /// At the end of every frame: the pictures due now.
    void EndOfFrame(Engine& engine, const SimulatedHeadset& headset);
    /// Takes the pictures asked for since the last frame (a scenario's last
    /// step), then waits for those still being written; false when any could
    /// not be written.
    bool Finish(Engine& engine, const SimulatedHeadset& headset);

private:
    void Take(Engine& engine, const SimulatedHeadset& headset, const std::string& path, bool skippable);
    void ReportFailures();

    const RunOptions& _options;
    std::ostream& _err;
    view::HeadViewCapture _capture;
    std::unique_ptr<view::SnapshotWorker> _worker;
    std::vector<std::string> _requested;
    std::optional<double> _nextPeriodic;
    int _periodicCount = 0;
    bool _failed = false;
};

}  // namespace obl::app
