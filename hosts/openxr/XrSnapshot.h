#pragma once
// A frame's snapshot as the user sees it, made of what the frame gave the
// compositor: each eye's projection image and, where the 360° video went to
// its own layer, that layer's picture seen from the eye. Put together off the
// main thread (the snapshot writer's): the projection image, premultiplied
// as the compositor takes it with source alpha, goes over the video sampled
// along each pixel's ray in linear light, then both eyes side by side.

#include <array>
#include <optional>

#include "engine/Math.h"
#include "view/EyeView.h"
#include "view/HeadViewRenderer.h"

namespace obl::openxr {

struct XrSnapshot {
    struct Video {
        /// The equirect layer's picture, rows from the top, as its image holds it.
        view::RgbaImage picture;
        /// The layer's orientation: the picture's centre column along its forward.
        Quat rotation = Quat::Identity();
        /// Where each eye was and what it saw.
        std::array<view::EyeView, 2> eyes;
    };

    /// Each eye's projection image, rows from the top, RGBA; premultiplied
    /// where `video` lies below it.
    std::array<view::RgbaImage, 2> eyes;
    std::optional<Video> video;

    /// Both eyes side by side.
    view::RgbaImage Compose() const;
    /// `above` (premultiplied) over `video`'s picture as `eye` sees it.
    static view::RgbaImage Over(const view::RgbaImage& above, const Video& video, const view::EyeView& eye);
};

}  // namespace obl::openxr
