#pragma once
// Buffers and images with their own memory: host-visible buffers stay mapped
// for their lifetime (frame data, staging), images live in device memory.

#include <cstddef>
#include <optional>

#include "base/Result.h"
#include "view/vulkan/VulkanContext.h"
#include "view/vulkan/VulkanHandle.h"

namespace obl::view {

struct HostBuffer {
    VulkanBuffer buffer;
    VulkanMemory memory;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

struct DeviceImage {
    VulkanImage image;
    VulkanMemory memory;
    VulkanImageView view;
    VkExtent2D extent{0, 0};
};

/// Host memory lent to the device as a transfer source, not copied. The
/// import starts at the aligned address at or below the lent bytes; the
/// memory must stay while the device may read it.
struct ImportedHostBuffer {
    VulkanMemory memory;
    VulkanBuffer buffer;
    /// Where the lent bytes start in the buffer.
    VkDeviceSize offset = 0;
};

/// Absent when the context cannot import or the device refuses this memory.
std::optional<ImportedHostBuffer> ImportHostBuffer(const VulkanContext& ctx, const void* data, VkDeviceSize bytes);
/// Why not when the device has no host-visible coherent memory or is out of memory.
Result<HostBuffer> MakeHostBuffer(const VulkanContext& ctx, VkDeviceSize size, VkBufferUsageFlags usage);
Result<DeviceImage> MakeImage(const VulkanContext& ctx, VkExtent2D extent, VkFormat format, VkImageUsageFlags usage,
                              VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT);
/// Of a depth format, its depth (and stencil, where it has one); else colour.
Result<VulkanImageView> MakeView(const VulkanContext& ctx, VkImage image, VkFormat format, std::uint32_t layer);
/// The aspects a view of the whole of an image of `format` covers.
VkImageAspectFlags AspectsOf(VkFormat format);

}  // namespace obl::view
