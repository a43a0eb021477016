#pragma once
// Every video player made while it lives decodes real files with FFmpeg;
// afterwards the engine's default backend is back. One per run.

namespace obl::media {

class FfmpegVideoScope {
public:
    FfmpegVideoScope();
    ~FfmpegVideoScope();
    FfmpegVideoScope(const FfmpegVideoScope&) = delete;
    FfmpegVideoScope& operator=(const FfmpegVideoScope&) = delete;
};

}  // namespace obl::media
