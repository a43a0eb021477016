#pragma once
// The Vulkan instance, device and graphics queue the head view is drawn with.
//
// Two ways to get one:
//  - Create(): standalone and headless (no surface, no window system): an
//    instance, the first real GPU (discrete before integrated) or else a CPU
//    device such as Mesa's lavapipe, a device with one graphics queue.
//  - Adopt(): objects someone else made, e.g. an OpenXR runtime through
//    XR_KHR_vulkan_enable2. The adopter creates them with at least
//    `Requirements()` (Vulkan version, instance and device extensions) and
//    keeps ownership: the context destroys nothing it adopted.
//
// Validation: with `Options::validation` (or OBL_VULKAN_VALIDATION=1 in the
// environment) Create() enables VK_LAYER_KHRONOS_validation and counts every
// message the layer reports; tests fail on any. An adopted context reports
// none (the adopter owns the instance and its messengers).
//
// A context is used by one thread at a time (the render thread); its queue is
// not shared with other users of the device unless the adopter synchronises.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace obl::view {

/// What the renderer needs of an instance and device it is handed.
struct VulkanRequirements {
    std::uint32_t apiVersion = VK_API_VERSION_1_1;
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> deviceExtensions;
};

/// Objects made outside, e.g. by an OpenXR runtime; not owned.
struct AdoptedVulkan {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    std::uint32_t queueIndex = 0;
};

class VulkanContext {
public:
    struct Options {
        bool validation = false;
        /// Name for the instance's application info.
        std::string applicationName = "obl";
    };

    /// The context, or why there is none ("no Vulkan loader", "no Vulkan
    /// device", the failing call and its result).
    struct Created {
        std::unique_ptr<VulkanContext> context;
        std::string error;
    };

    static VulkanRequirements Requirements();
    /// The device extensions of `device` the renderer uses when they are
    /// there: VK_EXT_external_memory_host, so that a video picture's planes
    /// are copied from where the decoder left them instead of through a
    /// staging copy on the drawing thread; VK_KHR_create_renderpass2 with
    /// VK_KHR_depth_stencil_resolve, so that a multisampled pass resolves its
    /// depth into a target's depth image.
    static std::vector<std::string> OptionalDeviceExtensions(VkPhysicalDevice device);
    /// The first queue family of `device` that can draw, if any.
    static std::optional<std::uint32_t> GraphicsQueueFamily(VkPhysicalDevice device);
    [[nodiscard]] static Created Create(const Options& options);
    /// `optionalExtensions`: those of OptionalDeviceExtensions() the adopter
    /// made the device with.
    [[nodiscard]] static std::unique_ptr<VulkanContext> Adopt(const AdoptedVulkan& adopted,
                                                              const std::vector<std::string>& optionalExtensions = {});

    ~VulkanContext();
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    VkInstance instance() const { return _instance; }
    VkPhysicalDevice physicalDevice() const { return _physicalDevice; }
    VkDevice device() const { return _device; }
    VkQueue queue() const { return _queue; }
    std::uint32_t queueFamily() const { return _queueFamily; }
    /// The device's name as the driver gives it ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& deviceName() const { return _deviceName; }
    bool softwareDevice() const { return _softwareDevice; }
    const VkPhysicalDeviceProperties& properties() const { return _properties; }

    /// Whether host memory can be imported as buffers, and the alignment of
    /// such memory's start and size (at most a page, or there is no import).
    bool hostImport() const { return _hostImportAlignment != 0; }
    VkDeviceSize hostImportAlignment() const { return _hostImportAlignment; }
    /// The memory types host memory at `pointer` can be imported as (0: none).
    std::uint32_t HostPointerMemoryTypes(const void* pointer) const;
    /// A memory type of `typeBits` with all of `flags`, or absent (UINT32_MAX).
    std::uint32_t MemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const;

    /// Where the device resolves depth in a render pass (see
    /// OptionalDeviceExtensions): vkCreateRenderPass2KHR; else null.
    PFN_vkCreateRenderPass2KHR createRenderPass2() const { return _createRenderPass2; }

    /// Validation messages seen so far (warnings and errors), and taking them.
    std::size_t validationMessageCount() const;
    std::vector<std::string> TakeValidationMessages();

private:
    VulkanContext() = default;
    void Describe(VkPhysicalDevice device);
    void EnableOptional(const std::vector<std::string>& enabled);
    static VkBool32 OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* self);

    bool _owned = false;
    VkInstance _instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT _messenger = VK_NULL_HANDLE;
    VkPhysicalDevice _physicalDevice = VK_NULL_HANDLE;
    VkDevice _device = VK_NULL_HANDLE;
    VkQueue _queue = VK_NULL_HANDLE;
    std::uint32_t _queueFamily = 0;
    std::string _deviceName;
    bool _softwareDevice = false;
    VkPhysicalDeviceProperties _properties{};
    VkPhysicalDeviceMemoryProperties _memory{};
    VkDeviceSize _hostImportAlignment = 0;
    PFN_vkGetMemoryHostPointerPropertiesEXT _hostPointerProperties = nullptr;
    PFN_vkCreateRenderPass2KHR _createRenderPass2 = nullptr;

    // The layer may call back from any thread the driver uses.
    mutable std::mutex _messagesMutex;
    std::vector<std::string> _messages;  // Guarded by _messagesMutex.
    std::size_t _messageCount = 0;       // Guarded by _messagesMutex.
};

}  // namespace obl::view
