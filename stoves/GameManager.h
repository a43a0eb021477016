#pragma once
// The stoves experience. For now only its process-wide finished flag, which
// every experience writes and the headset mount handling reads: an
// experience clears it when it starts and sets it once it has played to its
// end, so that taking the headset off afterwards does not restart a scene
// the user has already seen through. Main thread only.

namespace obl {

class GameManager {
public:
    GameManager() = delete;

    /// An experience has played to its end; false at program start.
    static inline bool Finished = false;
};

}  // namespace obl
