#pragma once
// Sound clips from WAV files: the spoken clips of the sample content, and
// whatever a content author drops beside them. Reads RIFF/WAVE with PCM
// 16-bit, PCM 24-bit or 32-bit float samples, mono or stereo, at the file's own
// sample rate (the mixer steps through a clip at its rate, so nothing is
// resampled here).
//
// A file is read whole and checked before a clip exists: a bad file yields a
// one-line reason ("PATH: why"), never a half-filled clip, and no chunk size
// in the file can make the reader look past the file's end. A float sample
// that is NaN or infinite makes the file bad. The read blocks;
// it is meant for setting up a scene, not for every frame.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Result.h"
#include "engine/AudioClip.h"

namespace obl::media {

class WavClip {
public:
    /// Files above this size are refused: a spoken clip is a few hundred
    /// kilobytes, and the whole file is held in memory while it is decoded.
    static constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;

    /// The clip in `file`, named after the file without its extension
    /// ("lob.wav" gives "lob"), or why there is none.
    static Result<std::shared_ptr<AudioClip>> Load(const std::filesystem::path& file);
};

}  // namespace obl::media
