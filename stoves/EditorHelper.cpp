/*
 * Treats `windVideo` as one-shot requests: SetBool raises an entry, and Update lowers it and moves
 * the player's time.
 */
#include "stoves/EditorHelper.h"

namespace obl {

void EditorHelper::SetBool(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < windVideo.size()) {
        windVideo[static_cast<std::size_t>(index)] = true;
    }
}

void EditorHelper::Update() {
    for (std::size_t i = 0; i < windVideo.size(); ++i) {
        if (!windVideo[i]) {
            continue;
        }
        // Lowered before the lookup, so a request without player or timing is dropped.
        windVideo[i] = false;
        if (i < videoPlayers.size() && i < routinesTimings.size()) {
            if (VideoPlayer* vp = videoPlayers[i].Get()) {
                vp->SetTime(static_cast<double>(routinesTimings[i]));
            }
        }
    }
}

}  // namespace obl
