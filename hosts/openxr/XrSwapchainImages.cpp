/*
 * Creates a swapchain and fetches its Vulkan images with OpenXR's two-call pattern: one call for
 * the count, one to fill the array.
 */
#include "hosts/openxr/XrSwapchainImages.h"

#include <string>

#include "hosts/openxr/XrResultName.h"

namespace obl::openxr {

Result<XrSwapchainImages> XrSwapchainImages::Make(XrSession session, const XrSwapchainCreateInfo& info) {
    XrSwapchainImages made;
    if (const XrResult r = xrCreateSwapchain(session, &info, &made.swapchain); XR_FAILED(r)) {
        return Unexpected("xrCreateSwapchain failed: " + XrResultName(r));
    }
    uint32_t count = 0;
    XrResult r = xrEnumerateSwapchainImages(made.swapchain, 0, &count, nullptr);
    if (XR_SUCCEEDED(r)) {
        // OpenXR requires each element's type to be set before the filling call.
        made.images.assign(count, {XR_TYPE_SWAPCHAIN_IMAGE_VULKAN2_KHR});
        r = xrEnumerateSwapchainImages(made.swapchain, count, &count,
                                       reinterpret_cast<XrSwapchainImageBaseHeader*>(made.images.data()));
    }
    if (XR_FAILED(r)) {
        // The enumeration's failure is the one to tell; a refused destroy adds nothing.
        xrDestroySwapchain(made.swapchain);
        return Unexpected("xrEnumerateSwapchainImages failed: " + XrResultName(r));
    }
    // The struct has no destructor, so the receiver takes over the handle and must destroy it.
    return made;
}

}  // namespace obl::openxr
