#pragma once
// The build's scenes for tests that look at them rather than sync: nothing
// answers at their content server's address, so every load fails at once.

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "scenes/BuildScenes.h"

namespace obl::scenes {

inline void AddOfflineBuildScenes(Engine& e) {
    AddBuildScenes(e, [](Engine& engine) {
        engine.ForEachComponent([](Component& c) {
            if (auto* d = dynamic_cast<VideoDownloader*>(&c)) {
                d->baseUrl = "http://127.0.0.1:1";
            }
        });
    });
}

}  // namespace obl::scenes
