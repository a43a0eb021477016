/*
 * Turns one moment of a video into a small picture: the share becomes a time, a seek lands before
 * it, pictures are decoded forward until one reaches it, and only that one is scaled.
 */
#include "media/video/VideoStill.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "media/video/MediaFile.h"
#include "media/video/PictureScaler.h"

namespace obl::media {

std::variant<VideoStill, std::string> VideoStill::Read(const std::string& path, double share, int width) {
    // Nothing cancels a still; the file asks all the same.
    const std::atomic<bool> never{false};
    MediaFile::Opened opened = MediaFile::Open(path, 1, &never);
    if (!opened.file) {
        return opened.error;
    }
    MediaFile& file = *opened.file;
    const MediaInfo& info = file.info();
    // Also keeps the division by the width below from dividing by zero.
    if (info.width <= 0 || info.height <= 0) {
        return std::string("no picture in the file");
    }
    // A share of 0.25 in a 120 s video gives 30 s; shares outside 0 to 1 count as the nearer end.
    const double at = std::clamp(share, 0.0, 1.0) * info.length;
    // From the key frame before it on; a file without an index is read from its start.
    if (at > 0.0) {
        (void)file.SeekTo(at);
    }
    const MediaFile::AudioOut noSound = [](double, std::span<const float>) {};
    bool found = false;
    while (!found) {
        switch (file.DecodeNextPicture(noSound)) {
            case MediaFile::Status::Picture:
                // The millisecond of slack absorbs rounding in picture times: for 30 s, a picture
                // at 29.9995 is taken, one at 29.96 is passed over.
                found = file.PictureTime() + 1e-3 >= at;
                break;
            case MediaFile::Status::End:
                return std::string("no picture at ") + std::to_string(at) + " s";
            case MediaFile::Status::Failed:
                return file.error();
        }
    }
    VideoStill still;
    still.width = std::max(1, width);
    // 1920x1080 at width 320 gives 180 rows; very flat videos still get one.
    still.height =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(still.width) * info.height / info.width)));
    PictureScaler scaler;
    if (!scaler.Convert(file.frame(), still.width, still.height, still.rgba)) {
        return scaler.error();
    }
    return still;
}

}  // namespace obl::media
