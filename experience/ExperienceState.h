#pragma once
// What the school and the stoves experience share with each other and with
// the headset mount handling, so that none of them needs another's header:
// whether an experience has played to its end, and when a player counts as
// standing at the end of its video. The experiences keep their own names for
// both (GameManager::Finished, SchoolExperience::IstKurzVorSchluss, …) as
// aliases of these. Main thread only.

namespace obl {

class VideoPlayer;

class ExperienceState {
public:
    /// An experience has played to its end; false at program start. Every
    /// experience clears it when it starts and sets it at its end; the
    /// headset mount handling reads it.
    static inline bool finished = false;

    /// Whether the player stands at the end of its video: on the
    /// second-to-last frame or later (clips of three frames or more), or
    /// within one and a half frames of its length (0.0495 s without a frame
    /// rate).
    static bool IsNearTheEnd(const VideoPlayer& vp);
};

}  // namespace obl
