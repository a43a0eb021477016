#pragma once
// `obl` without a command (or `obl demo`): the engine on real time for a few
// hundred frames with an empty start scene; logs how long that took.

namespace obl::app {

class DemoCommand {
public:
    static constexpr int kFrames = 300;
    /// Returns the exit code (0).
    static int Run();
};

}  // namespace obl::app
