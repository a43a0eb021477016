/*
 * Keeps a swapchain holding the video picture and redraws it only when the surface or tint calls
 * for it. Update decides between nothing, a rewrite and a new swapchain followed by a write; Layer
 * then describes the result to the compositor. _written records what the last successful write
 * drew, and while it is empty neither Layer nor ReadBack yields a picture.
 */
#include "hosts/openxr/XrVideoLayer.h"

#include <string>

#include "hosts/openxr/XrResultName.h"
#include "hosts/openxr/XrSwapchainImages.h"

namespace obl::openxr {

namespace {

std::string Failed(const char* what, XrResult r) { return std::string(what) + " failed: " + XrResultName(r); }

}  // namespace

XrVideoLayer::XrVideoLayer(XrSession session, int64_t format, view::VulkanHeadViewRenderer& renderer)
    : _session(session), _format(format), _renderer(renderer) {}

XrVideoLayer::~XrVideoLayer() { Destroy(); }

// Does nothing without a swapchain, so the first Recreate and the destructor of an unused layer
// may both call it.
void XrVideoLayer::Destroy() {
    if (_swapchain == XR_NULL_HANDLE) {
        return;
    }
    // Vulkan forbids destroying images that submitted work still uses, so the renderer finishes
    // first and drops the images while their handles are still valid.
    _renderer.Finish();
    for (const XrSwapchainImageVulkan2KHR& image : _images) {
        _renderer.Forget(image.image);
    }
    // A refused destroy leaves nothing to do: the handle is gone to us either way.
    xrDestroySwapchain(_swapchain);
    _swapchain = XR_NULL_HANDLE;
    _images.clear();
    // With the images gone, Layer must return nothing until the next successful Write.
    _written.reset();
}

Result<void> XrVideoLayer::Recreate(int width, int height) {
    // The old swapchain goes before the new one is requested, so a failure here leaves the layer
    // empty.
    Destroy();
    XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
    info.format = _format;
    info.sampleCount = 1;
    info.width = static_cast<uint32_t>(width);
    info.height = static_cast<uint32_t>(height);
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    Result<XrSwapchainImages> made = XrSwapchainImages::Make(_session, info);
    if (!made) {
        return Unexpected(made.error() + " for a video of " + std::to_string(width) + "x" + std::to_string(height));
    }
    _swapchain = made->swapchain;
    _images = std::move(made->images);
    return {};
}

// Follows the order OpenXR demands for an image: acquire, wait, draw, release. Needs a swapchain,
// which Update has Recreate make.
Result<void> XrVideoLayer::Write(const view::HeadView& scene) {
    uint32_t index = 0;
    if (const XrResult r = xrAcquireSwapchainImage(_swapchain, nullptr, &index); XR_FAILED(r)) {
        return Unexpected(Failed("xrAcquireSwapchainImage", r));
    }
    XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    // A finite timeout could end in XR_TIMEOUT_EXPIRED, a success code that XR_FAILED would let
    // through.
    wait.timeout = XR_INFINITE_DURATION;
    if (const XrResult r = xrWaitSwapchainImage(_swapchain, &wait); XR_FAILED(r)) {
        return Unexpected(Failed("xrWaitSwapchainImage", r));
    }
    const auto width = static_cast<uint32_t>(scene.surface->width);
    const auto height = static_cast<uint32_t>(scene.surface->height);
    // The whole image is drawn anew: the old contents may go.
    const view::VulkanTarget target{
        _images[index].image, static_cast<VkFormat>(_format), {width, height}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    const view::EyeView unused;
    const bool drawn =
        _renderer.Render(scene, std::span(&unused, 1), std::span(&target, 1), view::VulkanScenePart::kSurfaceUnrolled);
    XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
    // Released before the drawing result is looked at, since an early return would leave the image
    // acquired.
    if (const XrResult r = xrReleaseSwapchainImage(_swapchain, &release); XR_FAILED(r)) {
        return Unexpected(Failed("xrReleaseSwapchainImage", r));
    }
    if (!drawn) {
        return Unexpected("the video's layer could not be drawn: " + _renderer.error());
    }
    // Set only once both drawing and release have succeeded, as the next Update compares its scene
    // with this.
    _written = EquirectLayer::Content{scene.surface, scene.tint};
    ++_writes;
    return {};
}

Result<void> XrVideoLayer::Update(const view::HeadView& scene) {
    switch (EquirectLayer::Needed(_written, scene)) {
        case EquirectLayer::Change::kNone:
            return {};
        case EquirectLayer::Change::kRecreate:
            OBL_TRY(Recreate(scene.surface->width, scene.surface->height));
            break;
        case EquirectLayer::Change::kRewrite:
            break;
    }
    // Reached after a recreate too, because new images hold no picture yet.
    return Write(scene);
}

std::optional<XrCompositionLayerEquirect2KHR> XrVideoLayer::Layer(XrSpace space, Quat surfaceRotation) const {
    if (!_written) {
        return std::nullopt;
    }
    // The size comes from what was written, so it matches the image shown rather than a newer
    // scene.
    return EquirectLayer::Layer(space, _swapchain, _written->Width(), _written->Height(), surfaceRotation);
}

view::RgbaImage XrVideoLayer::ReadBack(const view::HeadView& scene) {
    if (!_written) {
        return {};
    }
    return _renderer.ReadBack(scene, view::EyeView{}, _written->Width(), _written->Height(),
                              view::VulkanScenePart::kSurfaceUnrolled);
}

}  // namespace obl::openxr
