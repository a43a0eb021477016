/*
 * Ties a Vulkan object to the device it came from and to the function that destroys it, so that
 * its lifetime follows C++ scope. The destroy function is a template argument, which makes each
 * alias below a type of its own with no stored function pointer. Ownership can be moved but not
 * copied, and Reset, the destructor and move assignment all release through the same path. The
 * device must outlive the handle, as it is needed for the destroy call.
 */
#pragma once
// Owns one Vulkan object made from a device and destroys it with its
// vkDestroy…/vkFree… function: every object the renderer makes is held by one.

#include <utility>

#include <vulkan/vulkan.h>

namespace obl::view {

// Destroy must have the usual Vulkan signature of device, object and allocator; the allocator
// passed is null, so objects must be created without one too.
template <typename Handle, void (*Destroy)(VkDevice, Handle, const VkAllocationCallbacks*)>
class VulkanHandle {
public:
    VulkanHandle() = default;
    VulkanHandle(VkDevice device, Handle handle) : _device(device), _handle(handle) {}
    ~VulkanHandle() { Reset(); }
    // The source is left null, so its destructor destroys nothing and the object has one owner.
    VulkanHandle(VulkanHandle&& o) noexcept
        : _device(std::exchange(o._device, VK_NULL_HANDLE)), _handle(std::exchange(o._handle, VK_NULL_HANDLE)) {}
    VulkanHandle& operator=(VulkanHandle&& o) noexcept {
        // Without this check a self-move would destroy the object in Reset and leave the handle
        // empty.
        if (this != &o) {
            Reset();
            _device = std::exchange(o._device, VK_NULL_HANDLE);
            _handle = std::exchange(o._handle, VK_NULL_HANDLE);
        }
        return *this;
    }
    VulkanHandle(const VulkanHandle&) = delete;
    VulkanHandle& operator=(const VulkanHandle&) = delete;

    Handle get() const { return _handle; }
    explicit operator bool() const { return _handle != VK_NULL_HANDLE; }
    // Does nothing on an empty handle, and nulling afterwards makes a second call harmless. The
    // caller must see to it that the GPU has finished with the object.
    void Reset() {
        if (_handle != VK_NULL_HANDLE) {
            Destroy(_device, _handle, nullptr);
        }
        _handle = VK_NULL_HANDLE;
    }

private:
    VkDevice _device = VK_NULL_HANDLE;
    Handle _handle = VK_NULL_HANDLE;
};

using VulkanBuffer = VulkanHandle<VkBuffer, vkDestroyBuffer>;
using VulkanMemory = VulkanHandle<VkDeviceMemory, vkFreeMemory>;
using VulkanImage = VulkanHandle<VkImage, vkDestroyImage>;
using VulkanImageView = VulkanHandle<VkImageView, vkDestroyImageView>;
using VulkanSampler = VulkanHandle<VkSampler, vkDestroySampler>;
using VulkanRenderPass = VulkanHandle<VkRenderPass, vkDestroyRenderPass>;
using VulkanFramebuffer = VulkanHandle<VkFramebuffer, vkDestroyFramebuffer>;
using VulkanPipeline = VulkanHandle<VkPipeline, vkDestroyPipeline>;
using VulkanPipelineLayout = VulkanHandle<VkPipelineLayout, vkDestroyPipelineLayout>;
using VulkanDescriptorSetLayout = VulkanHandle<VkDescriptorSetLayout, vkDestroyDescriptorSetLayout>;
using VulkanDescriptorPool = VulkanHandle<VkDescriptorPool, vkDestroyDescriptorPool>;
using VulkanShaderModule = VulkanHandle<VkShaderModule, vkDestroyShaderModule>;
using VulkanCommandPool = VulkanHandle<VkCommandPool, vkDestroyCommandPool>;
using VulkanFence = VulkanHandle<VkFence, vkDestroyFence>;

}  // namespace obl::view
