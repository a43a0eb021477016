#pragma once
// Shows on a terminal what the headset user sees on the download panel: the
// upper and lower line of a VideoDownloader, printed as they change. Lower
// lines that come with a moving progress bar (transfer and digest progress)
// are printed at most once per `progressInterval` seconds; the newest one
// still shows before the next message and at the end. Every line is flushed
// as it is written, so a pipe or `tee` sees it at once; a text's control
// characters are shown escaped (TerminalLine). Main thread only.

#include <optional>
#include <ostream>
#include <string>

namespace obl {
class VideoDownloader;
}  // namespace obl

namespace obl::app {

class TerminalDisplay {
public:
    explicit TerminalDisplay(std::ostream& out, double progressInterval = 0.25);

    /// Looks at the panel once; `now` is the engine's real time in seconds.
    void Observe(const VideoDownloader& downloader, double now);
    /// Prints a progress line that is still held back.
    void Flush();

private:
    /// One text as one terminal line (TerminalLine).
    void Print(const std::string& text);

    std::ostream& _out;
    double _progressInterval;
    std::optional<std::string> _overall;
    std::optional<std::string> _status;
    std::optional<float> _progress;
    std::optional<double> _lastProgressPrint;
    std::optional<std::string> _pending;
};

}  // namespace obl::app
