#pragma once
// The Vulkan side of the OpenXR host: instance and device made by the
// runtime (XR_KHR_vulkan_enable2, so that it adds what it needs), one
// swapchain per eye of the recommended size times a scale, and the drawing
// into the acquired image. Until the GPU view draws the scene, each eye is
// cleared to the scene's background colour. A snapshot copies both eyes
// back, side by side. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <vector>

// The platform header's Vulkan structures need Vulkan's types first.
#include <vulkan/vulkan.h>

#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "engine/Math.h"
#include "view/HeadViewRenderer.h"

namespace obl::openxr {

class XrGraphics {
public:
    struct Eye {
        XrSwapchain swapchain = XR_NULL_HANDLE;
        int width = 0;
        int height = 0;
        std::vector<XrSwapchainImageVulkan2KHR> images;
    };

    XrGraphics() = default;
    ~XrGraphics();
    XrGraphics(const XrGraphics&) = delete;
    XrGraphics& operator=(const XrGraphics&) = delete;

    /// Makes the Vulkan instance and device through the runtime; the reason
    /// when it could not.
    std::optional<std::string> CreateDevice(XrInstance instance, XrSystemId system);
    /// The binding for xrCreateSession; valid after CreateDevice.
    const XrGraphicsBindingVulkan2KHR& Binding() const { return _binding; }
    /// Two swapchains of `scale` times the recommended size (at most the
    /// maximum, at least one pixel).
    std::optional<std::string> CreateSwapchains(XrInstance instance, XrSystemId system, XrSession session, float scale);
    const std::array<Eye, 2>& Eyes() const { return _eyes; }

    /// Acquires, draws and releases eye `eye`'s next image; with `readBack`,
    /// also copies it to `out` (RGBA, rows top down).
    std::optional<std::string> DrawEye(int eye, Color background, view::RgbaImage* readBack);
    void DestroySwapchains();

private:
    struct Slot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
    };
    std::optional<std::string> CreateCommands();
    void Record(VkCommandBuffer commands, VkImage image, const Eye& eye, Color background, bool readBack);
    std::optional<std::string> EnsureReadBuffer(VkDeviceSize size);

    VkInstance _instance = VK_NULL_HANDLE;
    VkPhysicalDevice _physical = VK_NULL_HANDLE;
    VkDevice _device = VK_NULL_HANDLE;
    VkQueue _queue = VK_NULL_HANDLE;
    uint32_t _queueFamily = 0;
    XrGraphicsBindingVulkan2KHR _binding{};
    VkCommandPool _pool = VK_NULL_HANDLE;
    std::array<std::vector<Slot>, 2> _slots;
    std::array<Eye, 2> _eyes;
    int64_t _format = 0;
    VkBuffer _readBuffer = VK_NULL_HANDLE;
    VkDeviceMemory _readMemory = VK_NULL_HANDLE;
    VkDeviceSize _readSize = 0;
};

}  // namespace obl::openxr
