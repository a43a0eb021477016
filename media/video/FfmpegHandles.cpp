/*
 * Turns an FFmpeg error code into text, or into its bare number when FFmpeg has no description for
 * it.
 */
#include "media/video/FfmpegHandles.h"

#include <array>

extern "C" {
#include <libavutil/error.h>
}

namespace obl::media {

std::string FfmpegErrorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(code, text.data(), text.size()) < 0) {
        return "FFmpeg error " + std::to_string(code);
    }
    return text.data();
}

}  // namespace obl::media
