// The desktop host: runs the engine on real time with the start scene.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SteadyClock.h"

// Registers the start scene first, because the load picks it by build index 0, then reads the
// engine's clock on both sides of the run to log the elapsed seconds.
int main() {
    constexpr int kFrames = 300;
    obl::Engine engine(std::make_unique<obl::SteadyClock>());
    engine.AddSceneToBuild({"Start", "", nullptr});
    engine.LoadSceneImmediately(0);
    obl::Log::Info("obl: engine started");

    const double begin = engine.clock().Now();
    int frames = 0;
    // True for the first 300 calls (frames 0 to 299), false on the 301st.
    engine.Run([&] { return frames++ < kFrames; });
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", engine.clock().Now() - begin);
    obl::Log::Info("obl: " + std::to_string(kFrames) + " frames in " + seconds + " s");
    return 0;
}
