/*
 * Gathers picture requests during a frame and serves them at its end, by handing a copy of the
 * scene to a worker. Periodic pictures give way when the worker is busy, while requested ones are
 * submitted regardless. Failures are fetched from the worker after a frame and once more after the
 * final drain; a single one makes the result of the whole run false.
 */
#include "hosts/desktop/HeadViewSnapshots.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/Engine.h"
#include "hosts/common/SimulatedHeadset.h"
#include "scenes/ExperienceSurface.h"
#include "view/SnapshotWorker.h"

namespace obl::app {

namespace fs = std::filesystem;

HeadViewSnapshots::HeadViewSnapshots(const RunOptions& options, std::ostream& err) : _options(options), _err(err) {
    _capture.surfaceMaterial = &scenes::ExperienceSurface;
}

HeadViewSnapshots::~HeadViewSnapshots() = default;

// Only the path is settled here: a relative one goes below the snapshot folder if there is one,
// and otherwise stays as given.
void HeadViewSnapshots::Request(const std::string& file) {
    fs::path path(file);
    if (path.is_relative() && _options.snapshotDir) {
        path = fs::path(*_options.snapshotDir) / path;
    }
    _requested.push_back(path.string());
}

void HeadViewSnapshots::EndOfFrame(Engine& engine, const SimulatedHeadset& headset) {
    if (_options.snapshotDir && _options.snapshotEverySeconds) {
        const double now = engine.clock().Now();
        if (!_nextPeriodic || now >= *_nextPeriodic) {
            char name[32];
            // The number advances even when Take drops the picture, so a skipped picture leaves a
            // gap in the file names.
            std::snprintf(name, sizeof name, "view-%06d.png", _periodicCount++);
            Take(engine, headset, (fs::path(*_options.snapshotDir) / name).string(), true);
            // The next time counts from the planned one, so small delays do not add up: with 2 s
            // and a first picture at 10.0, one taken at 12.1 is followed by one due at 14.0.
            _nextPeriodic = _nextPeriodic.value_or(now) + *_options.snapshotEverySeconds;
            // A stalled frame does not make up for the pictures it missed.
            if (*_nextPeriodic < now) {
                _nextPeriodic = now + *_options.snapshotEverySeconds;
            }
        }
    }
    for (const std::string& path : _requested) {
        Take(engine, headset, path, false);
    }
    _requested.clear();
    if (_worker) {
        ReportFailures();
    }
}

void HeadViewSnapshots::Take(Engine& engine, const SimulatedHeadset& headset, const std::string& path, bool skippable) {
    if (!_worker) {
        if (_options.snapshotDir) {
            std::error_code ec;
            fs::create_directories(*_options.snapshotDir, ec);
        }
        _worker = std::make_unique<view::SnapshotWorker>(view::PictureRendererChoice{
            _options.vulkanPictures ? view::RendererKind::kVulkan : view::RendererKind::kSoftware,
            {_options.viewWidth, _options.viewHeight, SimulatedHeadset::FieldOfView, 2}});
    }
    // A periodic picture the worker has no time for is not even copied.
    if (skippable && !_worker->Idle()) {
        return;
    }
    _worker->Submit(_capture.Capture(engine, headset.position(), headset.rotation()), path, skippable);
}

void HeadViewSnapshots::ReportFailures() {
    for (const std::string& failure : _worker->TakeFailures()) {
        _err << "obl run: snapshot: " << failure << '\n';
        _failed = true;
    }
}

bool HeadViewSnapshots::Finish(Engine& engine, const SimulatedHeadset& headset) {
    for (const std::string& path : _requested) {
        Take(engine, headset, path, false);
    }
    _requested.clear();
    if (_worker) {
        // Failures are read only after the drain; read earlier, those of pictures still in
        // progress would be missed.
        _worker->Drain();
        ReportFailures();
    }
    return !_failed;
}

}  // namespace obl::app
