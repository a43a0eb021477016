#pragma once
// One picture out of a video file, for a tile that shows what the video
// holds: the picture at a share of its length (the first at or after that
// time), scaled to a small width. Blocks while it reads and decodes, so it
// runs on a thread of its own; nothing here touches the engine.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace obl::media {

struct VideoStill {
    int width = 0;
    int height = 0;
    /// RGBA, rows from the bottom, as textures keep them.
    std::vector<std::uint8_t> rgba;

    /// The picture of `path` at `share` (0 … 1) of its length, `width`
    /// pixels wide with the video's proportions; or FFmpeg's reason.
    static std::variant<VideoStill, std::string> Read(const std::string& path, double share, int width);
};

}  // namespace obl::media
