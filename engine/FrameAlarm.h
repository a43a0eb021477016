#pragma once
// Lets a background thread tell the host's frame loop that something a
// routine waits for has finished (a transfer, a digest, a save), so that a
// host which does not draw at a fixed rate (`obl sync`) runs the next frame
// at once instead of at its due time. Routines still poll once per frame;
// only the wait between frames gets shorter. A ring that comes while a frame
// runs makes the next wait end at once, so none is lost.
//
// Ring: any thread, never blocks on anything but the alarm's own lock.
// WaitFor: the frame loop's thread.

#include <chrono>

namespace obl {

class FrameAlarm {
public:
    /// Something finished: the frame loop's current or next wait ends now.
    static void Ring();
    /// Sleeps for `duration` or until rung, whichever comes first; a ring
    /// since the last wait ends it at once. Clears the ring.
    static void WaitFor(std::chrono::duration<double> duration);
};

}  // namespace obl
