#pragma once
// The Vulkan side of the OpenXR host: instance and device made by the
// runtime (XR_KHR_vulkan_enable2, so that it adds what it needs, with what
// the head-view renderer needs on top), one swapchain per eye of the
// recommended size times a scale, and the drawing into the acquired images:
// the head-view renderer draws the captured scene once per eye with the eye's
// own pose and field of view; without a scene (or a renderer that could not
// be made) each eye is cleared to a plain colour; their depth goes into a
// depth swapchain per eye where the runtime offers one. A snapshot copies
// both eyes back. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform header's Vulkan structures need Vulkan's types first.
#include <vulkan/vulkan.h>

#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "base/Result.h"
#include "engine/Math.h"
#include "hosts/openxr/XrDepthSwapchains.h"
#include "view/EyeView.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"
#include "view/vulkan/VulkanContext.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::openxr {

class XrGraphics {
public:
    struct Eye {
        XrSwapchain swapchain = XR_NULL_HANDLE;
        int width = 0;
        int height = 0;
        /// The runtime's recommendation for this eye.
        int recommendedWidth = 0;
        std::vector<XrSwapchainImageVulkan2KHR> images;
    };

    XrGraphics() = default;
    ~XrGraphics();
    XrGraphics(const XrGraphics&) = delete;
    XrGraphics& operator=(const XrGraphics&) = delete;

    /// Makes the Vulkan instance and device through the runtime.
    Result<void> CreateDevice(XrInstance instance, XrSystemId system);
    /// The binding for xrCreateSession; valid after CreateDevice.
    const XrGraphicsBindingVulkan2KHR& Binding() const { return _binding; }
    /// Two swapchains of `pixels` each, else of `scale` times the
    /// recommended size (at least one pixel); fails when that is more than
    /// the runtime allows.
    Result<void> CreateSwapchains(XrInstance instance, XrSystemId system, XrSession session, float scale,
                                  std::optional<std::array<int, 2>> pixels);
    /// Depth swapchains for the eyes, where the runtime offers a depth format
    /// the renderer can resolve into; why not otherwise (the eyes go without).
    Result<void> CreateDepthSwapchains(XrSession session);
    /// The eyes' depth as the last DrawEyes left it, or none (not made, or
    /// that frame showed the plain colour).
    const XrDepthSwapchains* DrawnDepth() const { return _depthDrawn ? &*_depth : nullptr; }
    const std::array<Eye, 2>& Eyes() const { return _eyes; }

    /// Acquires both eyes' next images, draws `part` of `scene` into them
    /// (nullptr: the plain colour) and releases them; with `readBack`, also
    /// copies each eye to its picture (RGBA, rows top down).
    Result<void> DrawEyes(const view::HeadView* scene, const std::array<view::EyeView, 2>& eyes, Color background,
                          std::array<view::RgbaImage, 2>* readBack,
                          view::VulkanScenePart part = view::VulkanScenePart::kWhole);
    /// Whether the scene is drawn (else the plain colour), and why not.
    bool Renders() const { return _renderer != nullptr; }
    /// The renderer (null where it could not be made) and the eyes' format,
    /// for the video's own layer.
    view::VulkanHeadViewRenderer* Renderer() const { return _renderer.get(); }
    int64_t Format() const { return _format; }
    const std::string& RendererError() const { return _rendererError; }
    void DestroySwapchains();

private:
    struct Slot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
    };
    Result<void> CreateCommands();
    void CreateRenderer();
    /// Clears (without a scene) and copies back (with readBack); the image
    /// starts in `from` and ends in the colour-attachment layout.
    Result<void> Record(VkCommandBuffer commands, VkImage image, const Eye& eye, std::optional<Color> clear,
                        bool readBack);
    Result<void> Submit(int eye, uint32_t index, std::optional<Color> clear, view::RgbaImage* readBack);
    Result<void> EnsureReadBuffer(VkDeviceSize size);

    VkInstance _instance = VK_NULL_HANDLE;
    VkPhysicalDevice _physical = VK_NULL_HANDLE;
    VkDevice _device = VK_NULL_HANDLE;
    VkQueue _queue = VK_NULL_HANDLE;
    uint32_t _queueFamily = 0;
    // Of the renderer's optional device extensions, those the device was made with.
    std::vector<std::string> _optionalExtensions;
    XrGraphicsBindingVulkan2KHR _binding{};
    VkCommandPool _pool = VK_NULL_HANDLE;
    std::array<std::vector<Slot>, 2> _slots;
    std::array<Eye, 2> _eyes;
    int64_t _format = 0;
    VkBuffer _readBuffer = VK_NULL_HANDLE;
    VkDeviceMemory _readMemory = VK_NULL_HANDLE;
    VkDeviceSize _readSize = 0;
    // Adopted from the objects above; end before them.
    std::unique_ptr<view::VulkanContext> _context;
    std::unique_ptr<view::VulkanHeadViewRenderer> _renderer;
    std::string _rendererError;
    std::optional<XrDepthSwapchains> _depth;
    bool _depthDrawn = false;
};

}  // namespace obl::openxr
