#pragma once
// The whole app in a headset's OpenXR runtime, as the C entry (obl_headset.h)
// runs it: the build's scenes from the start scene, their videos synced from
// the content server into the data folder, the FFmpeg video backend, the
// sound mix into the platform's sink, and the OpenXR host's frame loop with
// nobody scripted. Run on the thread that owns the session; RequestExit from
// any thread.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "content/ServerConnection.h"

namespace obl {
class AudioSink;
}  // namespace obl

namespace obl::headset {

struct HeadsetSettings {
    std::string dataDir;
    ServerConnection server;
    std::optional<std::string> soundsDir;
};

class HeadsetApp {
public:
    enum class Outcome { Ended, NoRuntime, RuntimeLost };

    /// `sound`: where the mix goes; nullptr paces it to real time into nothing.
    HeadsetApp(HeadsetSettings settings, std::unique_ptr<AudioSink> sound);
    ~HeadsetApp();
    HeadsetApp(const HeadsetApp&) = delete;
    HeadsetApp& operator=(const HeadsetApp&) = delete;

    /// Until the runtime ends the session, or an exit was asked for and the
    /// session has ended. Once.
    Outcome Run();
    void RequestExit() { _exitRequested.store(true, std::memory_order_relaxed); }

private:
    HeadsetSettings _settings;
    std::unique_ptr<AudioSink> _sound;
    std::atomic<bool> _exitRequested{false};
};

}  // namespace obl::headset
