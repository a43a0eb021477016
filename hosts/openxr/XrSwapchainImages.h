#pragma once
// A swapchain the runtime makes with the Vulkan images it hands out, as the
// eyes, their depth and the video's own layer each need one.

#include <vector>

#include <vulkan/vulkan.h>

#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "base/Result.h"

namespace obl::openxr {

struct XrSwapchainImages {
    XrSwapchain swapchain = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageVulkan2KHR> images;

    /// The swapchain `info` asks for and its images; the reason with the
    /// result code's name when the runtime refuses (nothing is left made).
    static Result<XrSwapchainImages> Make(XrSession session, const XrSwapchainCreateInfo& info);
};

}  // namespace obl::openxr
