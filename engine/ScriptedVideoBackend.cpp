/*
 * Imitates a video decoder as a small state machine: closed, preparing, prepared. Prepare only
 * notes the URL; the following Advance calls look up the clip, count down its delay and then move
 * the playback time. What happens during an Advance is returned as events, and a failure also
 * closes the backend. Play and Seek have no effect until preparation is complete.
 */
#include "engine/ScriptedVideoBackend.h"

#include <algorithm>
#include <cmath>

namespace obl {

ScriptedVideoBackend::ScriptedVideoBackend(std::shared_ptr<const Library> library) : _library(std::move(library)) {}

std::function<std::unique_ptr<VideoBackend>()> ScriptedVideoBackend::Factory(std::shared_ptr<const Library> library) {
    return [library = std::move(library)] { return std::make_unique<ScriptedVideoBackend>(library); };
}

void ScriptedVideoBackend::Prepare(const std::string& url) {
    // Repeating the URL keeps a preparation or playback in progress. After Close or a failure the
    // state is Closed, so the same URL starts afresh.
    if (_state != State::Closed && url == _url) {
        return;
    }
    Close();
    _url = url;
    _state = State::Preparing;
    _prepareLeft = -1.0;  // the clip is looked up at the first Advance, as a decoder opens late
}

void ScriptedVideoBackend::Close() {
    _state = State::Closed;
    _playing = false;
    _time = 0.0;
}

void ScriptedVideoBackend::Play() {
    if (isPrepared()) {
        _playing = true;
    }
}

void ScriptedVideoBackend::Seek(double seconds) {
    if (isPrepared()) {
        _time = std::clamp(seconds, 0.0, _clip.length);
    }
}

std::int64_t ScriptedVideoBackend::frame() const {
    if (!isPrepared() || frameCount() == 0) {
        return -1;
    }
    // At the end of a 10 second clip at 25 frames per second this gives 250, which the next line
    // limits to 249, the last index.
    const auto f = static_cast<std::int64_t>(std::floor(_time * _clip.frameRate));
    return std::min(f, static_cast<std::int64_t>(frameCount()) - 1);
}

std::uint64_t ScriptedVideoBackend::frameCount() const {
    if (!isPrepared()) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::llround(std::max(0.0, _clip.length * _clip.frameRate)));
}

VideoBackend::Events ScriptedVideoBackend::Advance(double seconds) {
    Events events;
    if (_state == State::Preparing) {
        // The Advance that completes preparation plays nothing, even if time is left over.
        // Playback speed doesn't affect the delay.
        AdvancePreparation(seconds, events);
    } else if (_state == State::Prepared && _playing) {
        AdvancePlayback(seconds * _speed, events);
    }
    return events;
}

void ScriptedVideoBackend::AdvancePreparation(double seconds, Events& events) {
    if (_prepareLeft < 0.0) {
        const std::string path = PathOfUrl(_url);
        const auto* clip = FindClip(path);
        if (!clip) {
            return Fail("Cannot open " + path + ": no such file", events);
        }
        // A copy, so later changes to the library don't reach a clip already opened. The sound
        // block is emptied to be refilled from the new clip.
        _clip = *clip;
        _soundBlock.clear();
        if (_clip.openError) {
            return Fail(*_clip.openError, events);
        }
        _prepareLeft = _clip.prepareSeconds;
    }
    _prepareLeft -= seconds;
    // The tolerance absorbs rounding when a delay is counted down in decimal steps such as 0.1.
    if (_prepareLeft > 1e-9) {
        return;
    }
    _state = State::Prepared;
    events.prepareCompleted = true;
}

const ScriptedVideoBackend::Clip* ScriptedVideoBackend::FindClip(const std::string& path) const {
    if (!_library) {
        return nullptr;
    }
    const auto it = _library->clips.find(path);
    return it == _library->clips.end() ? nullptr : &it->second;
}

void ScriptedVideoBackend::PlaySound(double seconds) {
    if (!_clip.sound || !_audioOut) {
        return;
    }
    constexpr std::size_t kBlockFrames = 480;
    if (_soundBlock.empty()) {
        _soundBlock.resize(kBlockFrames * 2);
        for (std::size_t i = 0; i < _soundBlock.size(); i += 2) {
            _soundBlock[i] = (*_clip.sound)[0];
            _soundBlock[i + 1] = (*_clip.sound)[1];
        }
    }
    _soundDue += seconds * 48000.0;
    auto frames = static_cast<std::size_t>(_soundDue);
    // Keeps the fraction for the next call: 0.0101 seconds are 484.8 frames, so 484 go out, as
    // blocks of 480 and 4, and 0.8 is carried over.
    _soundDue -= static_cast<double>(frames);
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        _audioOut(std::span<const float>(_soundBlock.data(), n * 2));
        frames -= n;
    }
}

void ScriptedVideoBackend::AdvancePlayback(double seconds, Events& events) {
    const double before = _time;
    _time += seconds;
    PlaySound(std::min(_time, _clip.length) - before);
    // Fires only in the step that crosses the failure time, and takes precedence over reaching the
    // end in the same step.
    if (_clip.failAtTime && before < *_clip.failAtTime && _time >= *_clip.failAtTime) {
        return Fail(_clip.errorMessage, events);
    }
    if (_time < _clip.length) {
        return;
    }
    if (_looping && _clip.length > 0.0) {
        // One long step may pass the end several times: with length 10, a time of 30.5 gives 3
        // loop points and leaves 0.5.
        const double wraps = std::floor(_time / _clip.length);
        events.loopPointsReached = static_cast<int>(wraps);
        _time -= wraps * _clip.length;
    } else {
        events.loopPointsReached = 1;
        _time = _clip.length;
        _playing = false;
    }
}

void ScriptedVideoBackend::Fail(std::string message, Events& events) {
    Close();
    events.error = std::move(message);
}

}  // namespace obl
