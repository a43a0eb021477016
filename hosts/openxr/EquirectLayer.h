#pragma once
// The 360° video as the compositor's own layer (XR_KHR_composition_layer_equirect2):
// where the layer lies and how much of the sphere it covers, from the surface's
// rotation, and when its image must be written again. The image holds the
// picture times the tint (the video's fade), so a new picture or a new tint
// rewrites it and a new size needs a new swapchain; a turn of the surface
// only turns the layer.

#include <memory>
#include <optional>

#include <openxr/openxr.h>

#include "engine/Math.h"
#include "view/HeadView.h"

namespace obl::openxr {

class EquirectLayer {
public:
    /// What the layer's image was last written from.
    struct Content {
        /// Held, so that its address cannot come back as another picture's.
        std::shared_ptr<const view::Pixels> picture;
        Color tint = Color::White();
        int Width() const { return picture ? picture->width : 0; }
        int Height() const { return picture ? picture->height : 0; }
    };
    enum class Change {
        kNone,
        /// The same swapchain, its next image written.
        kRewrite,
        /// A swapchain of the picture's size first.
        kRecreate,
    };

    /// What `scene`'s surface needs of a layer whose image holds `written`
    /// (none: no image yet). A scene without a surface picture needs none.
    static Change Needed(const std::optional<Content>& written, const view::HeadView& scene);

    /// The whole sphere at infinity in `space` (the app's reference space),
    /// the picture's centre column along `surfaceRotation`'s forward, from the
    /// whole of `swapchain`'s `width` × `height` image.
    static XrCompositionLayerEquirect2KHR Layer(XrSpace space, XrSwapchain swapchain, int width, int height,
                                                Quat surfaceRotation);
};

}  // namespace obl::openxr
