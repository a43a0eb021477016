/*
 * Makes Vulkan buffers, images and image views and binds memory to them. The buffer and image
 * makers go the same way: create the handle, ask what memory it needs, pick a memory type through
 * the context, allocate and bind. Each handle goes into its wrapper object before the next step
 * that can fail, so an early return leaves none as a bare value. Making or viewing a resource
 * reports a failure with its reason, while importing the caller's memory just yields nothing, so
 * that the caller can take another way.
 */
#include "view/vulkan/VulkanMemory.h"

#include <cstdint>

#include "view/vulkan/VulkanResult.h"

namespace obl::view {

namespace {

/// Memory of `type` for what `req` describes, or why not: the type is
/// unknown (UINT32_MAX) or the device refuses.
Result<VkDeviceMemory> Allocate(VkDevice device, const VkMemoryRequirements& req, std::uint32_t type) {
    // Checked here so that callers can pass on the context's answer as it is, and vkAllocateMemory
    // never sees an index that doesn't exist.
    if (type == UINT32_MAX) {
        return Unexpected("no memory type of the device fits");
    }
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateMemory(device, &alloc, nullptr, &memory); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkAllocateMemory failed", r));
    }
    return memory;
}

}  // namespace

// The whole buffer stays mapped when this returns, so the CPU can write through `mapped` for as
// long as the memory lives. `size` keeps the bytes asked for, though the allocation may be larger.
Result<HostBuffer> MakeHostBuffer(const VulkanContext& ctx, VkDeviceSize size, VkBufferUsageFlags usage) {
    VkDevice device = ctx.device();
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer raw = VK_NULL_HANDLE;
    if (VkResult r = vkCreateBuffer(device, &info, nullptr, &raw); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateBuffer failed", r));
    }
    HostBuffer out;
    out.buffer = VulkanBuffer(device, raw);
    out.size = size;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device, raw, &req);
    // Coherent memory needs no flush after CPU writes; with a type that is only host visible, each
    // write would need one.
    const std::uint32_t type =
        ctx.MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory memory = OBL_TRY(Allocate(device, req, type));
    out.memory = VulkanMemory(device, memory);
    if (VkResult r = vkBindBufferMemory(device, raw, memory, 0); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkBindBufferMemory failed", r));
    }
    if (VkResult r = vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &out.mapped); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkMapMemory failed", r));
    }
    return out;
}

// Nothing is copied: the buffer lies over the caller's own bytes, which must stay allocated and
// unchanged until the GPU has finished reading them.
std::optional<ImportedHostBuffer> ImportHostBuffer(const VulkanContext& ctx, const void* data, VkDeviceSize bytes) {
    const VkDeviceSize align = ctx.hostImportAlignment();
    // An alignment of 0 must leave here, because the rounding below divides by it.
    if (align == 0 || !data || bytes == 0) {
        return std::nullopt;
    }
    // Whole alignment units around the bytes; the device only reads them.
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start down and the end up. With align 4096, address 10000 and 5000 bytes, base is
    // 8192 and size is 8192, which covers the data's end at 15000.
    const std::uintptr_t base = address / align * align;
    const VkDeviceSize size = (address + bytes - base + align - 1) / align * align;
    void* host = reinterpret_cast<void*>(base);  // NOLINT(performance-no-int-to-ptr)
    const std::uint32_t importable = ctx.HostPointerMemoryTypes(host);
    VkDevice device = ctx.device();
    // A buffer has to name the handle type at creation before imported memory of that type may be
    // bound to it.
    VkExternalMemoryBufferCreateInfo external{};
    external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO;
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.pNext = &external;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer raw = VK_NULL_HANDLE;
    if (importable == 0 || vkCreateBuffer(device, &info, nullptr, &raw) != VK_SUCCESS) {
        return std::nullopt;
    }
    ImportedHostBuffer out;
    out.buffer = VulkanBuffer(device, raw);
    // The buffer begins at the rounded base, so copies must start this far in (1808 in the example
    // above).
    out.offset = address - base;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device, raw, &req);
    // The type must suit both the buffer and the host pointer: masks 0110 and 0011 leave only type
    // 1. No property is demanded of it.
    const std::uint32_t type = ctx.MemoryType(req.memoryTypeBits & importable, 0);
    // The import spans exactly `size` bytes and can't grow, so a buffer that needs more is given
    // up.
    if (type == UINT32_MAX || req.size > size) {
        return std::nullopt;
    }
    VkImportMemoryHostPointerInfoEXT import{};
    import.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT;
    import.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    import.pHostPointer = host;
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // This link makes the allocation take over the existing pages instead of reserving new ones.
    alloc.pNext = &import;
    alloc.allocationSize = size;
    alloc.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device, &alloc, nullptr, &memory) != VK_SUCCESS) {
        return std::nullopt;
    }
    out.memory = VulkanMemory(device, memory);
    if (vkBindBufferMemory(device, raw, memory, 0) != VK_SUCCESS) {
        return std::nullopt;
    }
    return out;
}

Result<DeviceImage> MakeImage(const VulkanContext& ctx, VkExtent2D extent, VkFormat format, VkImageUsageFlags usage,
                              VkSampleCountFlagBits samples) {
    VkDevice device = ctx.device();
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image holds nothing yet, and its user must move it to a real layout before first use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage raw = VK_NULL_HANDLE;
    if (VkResult r = vkCreateImage(device, &info, nullptr, &raw); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateImage failed", r));
    }
    DeviceImage out;
    out.image = VulkanImage(device, raw);
    out.extent = extent;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device, raw, &req);
    std::uint32_t type = ctx.MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Device-local memory is only a preference; any type the image accepts will do. If there is
    // none either, Allocate reports it.
    if (type == UINT32_MAX) {
        type = ctx.MemoryType(req.memoryTypeBits, 0);
    }
    VkDeviceMemory memory = OBL_TRY(Allocate(device, req, type));
    out.memory = VulkanMemory(device, memory);
    if (VkResult r = vkBindImageMemory(device, raw, memory, 0); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkBindImageMemory failed", r));
    }
    out.view = OBL_TRY(MakeView(ctx, raw, format, 0));
    return out;
}

// A format that isn't listed counts as colour, so a new depth format must be added here before
// MakeView can serve it.
VkImageAspectFlags AspectsOf(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D16_UNORM:
        case VK_FORMAT_X8_D24_UNORM_PACK32:
        case VK_FORMAT_D32_SFLOAT:
            return VK_IMAGE_ASPECT_DEPTH_BIT;
        case VK_FORMAT_D16_UNORM_S8_UINT:
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        default:
            return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

// The view covers one mip level and one layer, so an array image needs a call per layer. The image
// stays the caller's and must outlive the view.
Result<VulkanImageView> MakeView(const VulkanContext& ctx, VkImage image, VkFormat format, std::uint32_t layer) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {AspectsOf(format), 0, 1, layer, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (VkResult r = vkCreateImageView(ctx.device(), &info, nullptr, &view); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateImageView failed", r));
    }
    return VulkanImageView(ctx.device(), view);
}

}  // namespace obl::view
