#pragma once
// Every Vulkan failure the renderer reports names the VkResult the driver
// gave: "out of device memory" and "device lost" need different fixes, and a
// fixed text hides which it was.

#include <string>
#include <string_view>

#include <vulkan/vulkan.h>

namespace obl::view {

/// The code's own name ("VK_ERROR_DEVICE_LOST"), or its number for one the
/// headers of this build do not know.
std::string VkResultName(VkResult result);

/// "cannot make a command pool (VK_ERROR_OUT_OF_HOST_MEMORY)".
std::string VulkanFailure(std::string_view what, VkResult result);

}  // namespace obl::view
