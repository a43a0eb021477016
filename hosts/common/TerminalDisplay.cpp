/*
 * Polls a downloader's two text lines and writes one to the stream when it differs from what was
 * last seen. A lower line that changes together with the bar may be parked in _pending; Flush
 * writes it ahead of a message that must not overtake it. Time comes in as a parameter, no clock
 * is read here.
 */
#include "hosts/common/TerminalDisplay.h"

#include "content/VideoDownloader.h"
#include "engine/Slider.h"
#include "engine/TerminalText.h"
#include "engine/Text.h"

namespace obl::app {

TerminalDisplay::TerminalDisplay(std::ostream& out, double progressInterval)
    : _out(out), _progressInterval(progressInterval) {}

void TerminalDisplay::Print(const std::string& text) { _out << TerminalLine(text) << '\n' << std::flush; }

void TerminalDisplay::Flush() {
    if (_pending) {
        Print(*_pending);
    }
    _pending.reset();
}

void TerminalDisplay::Observe(const VideoDownloader& downloader, double now) {
    const Text* overall = downloader.OverallText();
    const Text* status = downloader.StatusText();
    const Slider* bar = downloader.ProgressBar();
    if (!overall || !status) {
        // The panel is gone (or never came): what it showed last stays shown.
        Flush();
        _overall.reset();
        _status.reset();
        _progress.reset();
        return;
    }

    // _pending is only filled once _lastProgressPrint has a value, so the dereference holds. The
    // check runs even when no text changed, which lets a held line out on time.
    if (_pending && now - *_lastProgressPrint >= _progressInterval) {
        _lastProgressPrint = now;
        Flush();
    }
    if (overall->text != _overall) {
        Flush();
        _overall = overall->text;
        Print(overall->text);
    }

    const std::optional<float> progress = bar ? std::optional<float>(bar->value()) : std::nullopt;
    // A bar seen for the first time has no old value and so does not count as moved.
    const bool barMoved = _progress && progress != _progress;
    _progress = progress;
    if (status->text == _status) {
        return;
    }
    _status = status->text;

    if (!barMoved) {
        Flush();
        Print(status->text);
        return;
    }
    if (!_lastProgressPrint || now - *_lastProgressPrint >= _progressInterval) {
        _pending.reset();
        _lastProgressPrint = now;
        Print(status->text);
    } else {
        _pending = status->text;
    }
}

}  // namespace obl::app
