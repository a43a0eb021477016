/*
 * Wraps a decoded YUV 4:2:0 frame as a picture whose plane pointers reach straight into the
 * frame's own buffers. The frame changes hands only after all checks have passed, so on a null
 * result the caller still holds it and can convert it to RGBA, as VideoDecoder::ConvertJob does.
 */
#include "media/video/FramePlanes.h"

#include <cstddef>
#include <utility>

namespace obl::media {

namespace {

constexpr int MaxWidth = 8192;
constexpr int MaxHeight = 4096;

}  // namespace

std::shared_ptr<const PlanePicture> FramePlanes(FramePtr& frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->width > MaxWidth || frame->height > MaxHeight) {
        return nullptr;
    }
    PlanePicture picture;
    switch (frame->format) {
        case AV_PIX_FMT_YUV420P:
            picture.bitDepth = 8;
            // An unspecified range counts as limited here. In the YUVJ case below the format
            // itself implies full range, so only an explicit MPEG mark makes it limited.
            picture.fullRange = frame->color_range == AVCOL_RANGE_JPEG;
            break;
        case AV_PIX_FMT_YUVJ420P:
            picture.bitDepth = 8;
            picture.fullRange = frame->color_range != AVCOL_RANGE_MPEG;
            break;
        case AV_PIX_FMT_YUV420P10LE:
            picture.bitDepth = 10;
            picture.fullRange = frame->color_range == AVCOL_RANGE_JPEG;
            break;
        default:
            return nullptr;
    }
    // Unmarked pictures are taken as BT.601, as the RGBA conversion takes them.
    picture.matrix = frame->colorspace == AVCOL_SPC_BT709 ? PlanePicture::Matrix::Bt709 : PlanePicture::Matrix::Bt601;
    picture.width = frame->width;
    picture.height = frame->height;
    for (int p = 0; p < 3; ++p) {
        picture.planes[static_cast<std::size_t>(p)] = {frame->data[p], frame->linesize[p]};
    }
    // Upside-down rows (a negative stride) are left to the RGBA conversion.
    if (!picture.valid()) {
        return nullptr;
    }
    // Emptying the caller's handle comes last; from here the frame lives as long as the picture's
    // owner does, which keeps the plane pointers valid.
    picture.owner = std::shared_ptr<AVFrame>(frame.release(), FrameFreer{});
    return std::make_shared<const PlanePicture>(std::move(picture));
}

}  // namespace obl::media
