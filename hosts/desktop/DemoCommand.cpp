/*
 * Runs the engine for a fixed number of frames on a steady clock and logs the elapsed time.
 */
#include "hosts/desktop/DemoCommand.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SteadyClock.h"

namespace obl::app {

int DemoCommand::Run() {
    Engine engine(std::make_unique<SteadyClock>());
    engine.AddSceneToBuild({"Start", "", nullptr});
    engine.LoadSceneImmediately(0);
    Log::Info("obl: engine started");

    const double begin = engine.clock().Now();
    int frames = 0;
    // The old count is compared, so calls 1 to 300 return true and the 301st ends the loop.
    engine.Run([&] { return frames++ < kFrames; });
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", engine.clock().Now() - begin);
    Log::Info("obl: " + std::to_string(kFrames) + " frames in " + seconds + " s");
    return 0;
}

}  // namespace obl::app
