#pragma once
// A test aid of the stoves scene, independent of the sequence: SetBool(i)
// makes player i jump to its task time in the next frame, so an editor can
// reach a task without watching the video up to it. Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/VideoPlayer.h"

namespace obl {

class EditorHelper : public Component {
public:
    // Parallel by index; all three come from the scene.
    std::vector<Ref<VideoPlayer>> videoPlayers;
    /// Seconds of video time.
    std::vector<float> routinesTimings;
    std::vector<bool> windVideo;

    void SetBool(int index);

protected:
    void Update() override;
};

}  // namespace obl
