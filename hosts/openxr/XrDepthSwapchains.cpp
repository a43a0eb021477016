/*
 * Depth images move in a fixed round: Make builds a swapchain for each eye, Acquire takes one
 * image from each and blocks until it may be written, and Release gives both back once the drawing
 * into them has been submitted. Info then points the compositor at a swapchain and rectangle, with
 * no image index, so it needs no state from the round. The object owns the swapchain handles: a
 * move passes them on, and the destructor destroys those it still holds.
 */
#include "hosts/openxr/XrDepthSwapchains.h"

#include <algorithm>
#include <limits>
#include <string>

#include "hosts/openxr/XrResultName.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::openxr {

namespace {

Unexpected<std::string> Failed(const char* what, XrResult r) {
    return Unexpected(std::string(what) + " failed: " + XrResultName(r));
}

}  // namespace

std::optional<int64_t> XrDepthSwapchains::ChooseFormat(const std::vector<int64_t>& offered,
                                                       const std::function<bool(int64_t)>& drawable) {
    // Finest first; a stencil the app does not use only costs memory.
    for (const int64_t wanted : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_X8_D24_UNORM_PACK32, VK_FORMAT_D24_UNORM_S8_UINT,
                                 VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D16_UNORM}) {
        // The order of the wanted list decides, not the order of `offered`: with D16 offered
        // before D24_S8 and both drawable, D24_S8 is returned. `drawable` is asked only about
        // formats the runtime offers.
        if (std::find(offered.begin(), offered.end(), wanted) != offered.end() && drawable(wanted)) {
            return wanted;
        }
    }
    return std::nullopt;
}

Result<XrDepthSwapchains> XrDepthSwapchains::Make(XrSession session, int64_t format,
                                                  std::array<std::array<int, 2>, 2> sizes) {
    // The handles gather in `made`, so when the second eye fails, the early return runs the
    // destructor and the first eye's swapchain is destroyed with it.
    XrDepthSwapchains made;
    made._format = format;
    made._sizes = sizes;
    for (std::size_t e = 0; e < 2; ++e) {
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        info.usageFlags = XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        info.format = format;
        info.sampleCount = 1;
        info.width = static_cast<uint32_t>(sizes[e][0]);
        info.height = static_cast<uint32_t>(sizes[e][1]);
        info.faceCount = 1;
        info.arraySize = 1;
        info.mipCount = 1;
        made._eyes[e] = OBL_TRY(XrSwapchainImages::Make(session, info));
    }
    return made;
}

XrDepthSwapchains::XrDepthSwapchains(XrDepthSwapchains&& other) noexcept
    : _format(other._format), _eyes(std::move(other._eyes)), _sizes(other._sizes) {
    // Handles are plain values that a move merely copies. Without this reset both objects would
    // destroy the same swapchains.
    for (XrSwapchainImages& eye : other._eyes) {
        eye.swapchain = XR_NULL_HANDLE;
    }
}

XrDepthSwapchains::~XrDepthSwapchains() {
    for (const XrSwapchainImages& eye : _eyes) {
        if (eye.swapchain != XR_NULL_HANDLE) {
            // A refused destroy leaves nothing to do: the handle is gone to us either way.
            xrDestroySwapchain(eye.swapchain);
        }
    }
}

Result<std::array<VkImage, 2>> XrDepthSwapchains::Acquire() {
    std::array<VkImage, 2> images{};
    for (std::size_t e = 0; e < 2; ++e) {
        uint32_t index = 0;
        if (const XrResult r = xrAcquireSwapchainImage(_eyes[e].swapchain, nullptr, &index); XR_FAILED(r)) {
            return Failed("xrAcquireSwapchainImage", r);
        }
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        // A timeout is a success code that XR_FAILED would let through, so a finite wait would
        // need a test of its own before the image is used.
        wait.timeout = XR_INFINITE_DURATION;
        if (const XrResult r = xrWaitSwapchainImage(_eyes[e].swapchain, &wait); XR_FAILED(r)) {
            return Failed("xrWaitSwapchainImage", r);
        }
        images[e] = _eyes[e].images[index].image;
    }
    return images;
}

Result<void> XrDepthSwapchains::Release() {
    // No index is passed: OpenXR releases the oldest image waited on in each swapchain, so each
    // Release pairs with one Acquire.
    for (const XrSwapchainImages& eye : _eyes) {
        XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
        if (const XrResult r = xrReleaseSwapchainImage(eye.swapchain, &release); XR_FAILED(r)) {
            return Failed("xrReleaseSwapchainImage", r);
        }
    }
    return {};
}

XrCompositionLayerDepthInfoKHR XrDepthSwapchains::Info(std::size_t e) const {
    XrCompositionLayerDepthInfoKHR info{XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR};
    info.subImage.swapchain = _eyes[e].swapchain;
    // The whole image is the eye; the array index stays 0, as the swapchains have a single layer.
    info.subImage.imageRect = {{0, 0}, {_sizes[e][0], _sizes[e][1]}};
    info.minDepth = 0.0f;
    info.maxDepth = 1.0f;
    // The renderer's projection has no far plane: depth 1 is infinitely far.
    info.nearZ = view::VulkanHeadViewRenderer::kNearPlane;
    info.farZ = std::numeric_limits<float>::infinity();
    return info;
}

std::vector<VkImage> XrDepthSwapchains::Images() const {
    std::vector<VkImage> all;
    for (const XrSwapchainImages& eye : _eyes) {
        for (const XrSwapchainImageVulkan2KHR& image : eye.images) {
            all.push_back(image.image);
        }
    }
    return all;
}

}  // namespace obl::openxr
