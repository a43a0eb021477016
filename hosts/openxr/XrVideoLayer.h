#pragma once
// The 360° video's own composition layer: a swapchain of the video picture's
// size, whose next image the head-view renderer fills with the picture laid
// out flat (times the tint) only when EquirectLayer says so, and the
// XrCompositionLayerEquirect2KHR that shows its newest image. The
// compositor then samples the picture once, where the eye images would have
// resampled it before the compositor's own reprojection. Main thread only.

#include <optional>
#include <vector>

#include <vulkan/vulkan.h>

#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "base/Result.h"
#include "hosts/openxr/EquirectLayer.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::openxr {

class XrVideoLayer {
public:
    /// Images of `format` (the eyes' sRGB one), drawn by `renderer`.
    XrVideoLayer(XrSession session, int64_t format, view::VulkanHeadViewRenderer& renderer);
    ~XrVideoLayer();
    XrVideoLayer(const XrVideoLayer&) = delete;
    XrVideoLayer& operator=(const XrVideoLayer&) = delete;

    /// Brings the layer's image up to `scene`'s surface picture and tint;
    /// the reason when the runtime or the renderer could not.
    Result<void> Update(const view::HeadView& scene);
    /// This frame's layer in `space`, turned as the surface is; none before
    /// an image was written.
    std::optional<XrCompositionLayerEquirect2KHR> Layer(XrSpace space, Quat surfaceRotation) const;
    /// The layer's picture as its image holds it (rows from the top), drawn
    /// again from `scene` for a snapshot; waits for the GPU.
    view::RgbaImage ReadBack(const view::HeadView& scene);
    /// Whether an image holds the picture (a picture of no size never does).
    bool Holds() const { return _written.has_value(); }
    /// Images written since the start (a new picture or tint each).
    int Writes() const { return _writes; }

private:
    Result<void> Recreate(int width, int height);
    Result<void> Write(const view::HeadView& scene);
    void Destroy();

    XrSession _session;
    int64_t _format;
    view::VulkanHeadViewRenderer& _renderer;
    XrSwapchain _swapchain = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageVulkan2KHR> _images;
    std::optional<EquirectLayer::Content> _written;
    int _writes = 0;
};

}  // namespace obl::openxr
