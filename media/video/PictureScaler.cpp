/*
 * Turns decoded frames into RGBA rows with FFmpeg's software scaler. Convert gets a fitting scaler
 * from Ensure, wraps the caller's vector in a temporary frame and has the scaler write straight
 * into it, so no copy follows.
 */
#include "media/video/PictureScaler.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace obl::media {

namespace {

// The scaler's slices run on threads of their own, beside the codec's.
constexpr int ScalerThreads = 4;

int ScalerColorspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        default:
            return SWS_CS_DEFAULT;
    }
}

}  // namespace

bool PictureScaler::Convert(const AVFrame& picture, int width, int height, std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0 || !Ensure(picture, width, height)) {
        _error = FfmpegErrorText(AVERROR(EINVAL));
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // A recycled buffer that is already large enough keeps its memory here.
    rgba.resize(stride * static_cast<std::size_t>(height));
    FramePtr target(av_frame_alloc());
    if (!target) {
        _error = FfmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    target->width = width;
    target->height = height;
    target->format = AV_PIX_FMT_RGBA;
    // Written upwards from the last row: textures keep their rows from the bottom.
    target->data[0] = rgba.data() + stride * static_cast<std::size_t>(height - 1);
    // The negative stride makes the rows run backwards: at 4 by 3 pixels the stride is 16, and the
    // rows start at bytes 32, 16 and 0.
    target->linesize[0] = -static_cast<int>(stride);
    // The scaler wants counted buffers; this one belongs to `rgba`, so freeing it does nothing.
    target->buf[0] = av_buffer_create(
        rgba.data(), rgba.size(), [](void*, std::uint8_t*) {}, nullptr, 0);
    if (!target->buf[0]) {
        _error = FfmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    const int rc = sws_scale_frame(_scaler.get(), target.get(), &picture);
    if (rc < 0) {
        _error = FfmpegErrorText(rc);
        return false;
    }
    return true;
}

bool PictureScaler::Ensure(const AVFrame& picture, int width, int height) {
    const Shape shape{picture.width, picture.height, picture.format, width, height};
    if (_scaler && shape == _shape) {
        return true;
    }
    // Dropped before the new one is built, so a failure below leaves none and the next call tries
    // again.
    _scaler.reset();
    ScalerPtr scaler(sws_alloc_context());
    if (!scaler) {
        return false;
    }
    SwsContext* s = scaler.get();
    // The options have to be in place before sws_init_context, which builds the scaler from them.
    av_opt_set_int(s, "srcw", picture.width, 0);
    av_opt_set_int(s, "srch", picture.height, 0);
    av_opt_set_int(s, "src_format", picture.format, 0);
    av_opt_set_int(s, "dstw", width, 0);
    av_opt_set_int(s, "dsth", height, 0);
    av_opt_set_int(s, "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(s, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(s, "threads", ScalerThreads, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        return false;
    }
    const int full = picture.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int* coefficients = sws_getCoefficients(ScalerColorspace(picture.colorspace));
    // The source takes the picture's own coefficients and range, the RGBA side full range.
    // Brightness 0 and 1 << 16 for contrast and saturation, 1.0 in 16.16 fixed point, leave the
    // colours unadjusted.
    sws_setColorspaceDetails(s, coefficients, full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    _scaler = std::move(scaler);
    _shape = shape;
    return true;
}

}  // namespace obl::media
