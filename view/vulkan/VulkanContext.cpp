/*
 * Sets up the Vulkan instance, device and graphics queue for drawing, either by making them in
 * Create() or by taking a caller's in Adopt(). Both paths end in Describe(), which caches the
 * device's properties and memory types, and EnableOptional(), which turns the extensions the
 * device was made with into function pointers and an import alignment. Later queries such as
 * MemoryType() and HostPointerMemoryTypes() read that cached state. The _owned flag decides
 * whether the destructor tears anything down. Validation messages arrive through OnMessage() and
 * collect under a mutex until they are taken.
 */
#include "view/vulkan/VulkanContext.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "view/vulkan/VulkanResult.h"

namespace obl::view {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Asks twice, as Vulkan's enumeration calls require: with a null array the call gives the number
// of layers, then it fills an array of that size. With no layers installed the loop does not run
// and the answer is false.
bool HasInstanceLayer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const VkLayerProperties& l : layers) {
        if (std::strcmp(l.layerName, name) == 0) {
            return true;
        }
    }
    return false;
}

// The variable can switch validation on but not off: "0" has no effect when the options ask for
// it. The value must be exactly "1", so "true" or "yes" count as unset.
bool ValidationWanted(bool asked) {
    const char* env = std::getenv("OBL_VULKAN_VALIDATION");
    return asked || (env && std::strcmp(env, "1") == 0);
}

// Real GPUs before CPU devices; among GPUs the discrete one first.
int Preference(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 1;
        // Unlisted types rank 0, which still beats the -1 that Create() starts from, so such a
        // device is chosen when it is the sole suitable one.
        default:
            return 0;
    }
}

}  // namespace

// The empty braces give the struct's defaults: Vulkan 1.1 and two empty extension lists. What the
// renderer merely prefers is listed by OptionalDeviceExtensions() instead.
VulkanRequirements VulkanContext::Requirements() { return {}; }

std::vector<std::string> VulkanContext::OptionalDeviceExtensions(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> offered(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, offered.data());
    // Compares the text of the names, since the extension macros are string literals and a pointer
    // comparison would not match the driver's copies.
    const auto has = [&](const char* name) {
        return std::any_of(offered.begin(), offered.end(),
                           [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
    };
    std::vector<std::string> wanted;
    if (has(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME)) {
        wanted.emplace_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    }
    // Both or neither: the resolve of depth is described in the second form of a render pass.
    if (has(VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME) && has(VK_KHR_DEPTH_STENCIL_RESOLVE_EXTENSION_NAME)) {
        wanted.emplace_back(VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME);
        wanted.emplace_back(VK_KHR_DEPTH_STENCIL_RESOLVE_EXTENSION_NAME);
    }
    return wanted;
}

VulkanContext::Created VulkanContext::Create(const Options& options) {
    std::unique_ptr<VulkanContext> ctx(new VulkanContext());
    // Set before anything is created, so that an early return below lets the destructor release
    // whatever exists by then. The handles start out null and the destructor skips those.
    ctx->_owned = true;
    std::uint32_t version = 0;
    if (VkResult r = vkEnumerateInstanceVersion(&version); r != VK_SUCCESS) {
        return {nullptr, VulkanFailure("no Vulkan loader: vkEnumerateInstanceVersion failed", r)};
    }
    if (version < VK_API_VERSION_1_1) {
        return {nullptr, "no Vulkan 1.1 loader"};
    }
    const bool validation = ValidationWanted(options.validation);
    // Checked ahead of vkCreateInstance, which would fail with a bare result code for a missing
    // layer; this way the error names the layer.
    if (validation && !HasInstanceLayer(kValidationLayer)) {
        return {nullptr, std::string("validation asked for, but ") + kValidationLayer + " is not installed"};
    }
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = options.applicationName.c_str();
    app.pEngineName = "obl";
    app.apiVersion = VK_API_VERSION_1_1;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = &VulkanContext::OnMessage;
    // The layer keeps this raw pointer. It stays right after the unique_ptr is moved out to the
    // caller, because the context itself does not move on the heap.
    messenger.pUserData = ctx.get();
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    if (validation) {
        layers.push_back(kValidationLayer);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        // Messages from instance creation and destruction count too.
        info.pNext = &messenger;
    }
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (VkResult r = vkCreateInstance(&info, nullptr, &ctx->_instance); r != VK_SUCCESS) {
        // After a failed call the handle's value cannot be relied on, and the destructor would
        // pass anything but null to vkDestroyInstance.
        ctx->_instance = VK_NULL_HANDLE;
        return {nullptr, r == VK_ERROR_INCOMPATIBLE_DRIVER ? "no Vulkan driver (ICD)"
                                                           : VulkanFailure("vkCreateInstance failed", r)};
    }
    // The structure chained into the instance info covers instance creation and destruction alone;
    // a messenger object is needed for what is reported in between. Its functions belong to an
    // extension, so they are looked up through the instance.
    if (validation) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(ctx->_instance, "vkCreateDebugUtilsMessengerEXT"));
        if (!create) {
            return {nullptr, "cannot listen to the validation layer (no vkCreateDebugUtilsMessengerEXT)"};
        }
        if (VkResult r = create(ctx->_instance, &messenger, nullptr, &ctx->_messenger); r != VK_SUCCESS) {
            return {nullptr, VulkanFailure("cannot listen to the validation layer", r)};
        }
    }

    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(ctx->_instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(ctx->_instance, &count, devices.data());
    int best = -1;
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(d, &p);
        // GraphicsQueueFamily() is checked here so that the optional can be dereferenced without a
        // test once a device has been chosen.
        if (p.apiVersion < VK_API_VERSION_1_1 || !VulkanContext::GraphicsQueueFamily(d)) {
            continue;
        }
        // The strict comparison keeps the earliest of equals: for an integrated GPU (3) followed
        // by two discrete ones (4 and 4), the first discrete one stays chosen.
        if (Preference(p.deviceType) > best) {
            best = Preference(p.deviceType);
            ctx->_physicalDevice = d;
        }
    }
    if (ctx->_physicalDevice == VK_NULL_HANDLE) {
        return {nullptr, "no Vulkan 1.1 device with a graphics queue"};
    }
    ctx->_queueFamily = *GraphicsQueueFamily(ctx->_physicalDevice);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = ctx->_queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // These strings must outlive vkCreateDevice, because deviceExtensions below holds pointers
    // into them. The same list then tells EnableOptional() what was really enabled.
    const std::vector<std::string> optional = OptionalDeviceExtensions(ctx->_physicalDevice);
    std::vector<const char*> deviceExtensions;
    for (const std::string& e : optional) {
        deviceExtensions.push_back(e.c_str());
    }
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    deviceInfo.enabledExtensionCount = static_cast<std::uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    if (VkResult r = vkCreateDevice(ctx->_physicalDevice, &deviceInfo, nullptr, &ctx->_device); r != VK_SUCCESS) {
        ctx->_device = VK_NULL_HANDLE;
        return {nullptr, VulkanFailure("vkCreateDevice failed", r)};
    }
    vkGetDeviceQueue(ctx->_device, ctx->_queueFamily, 0, &ctx->_queue);
    ctx->Describe(ctx->_physicalDevice);
    // Has to follow vkCreateDevice, since it looks up functions through _device.
    ctx->EnableOptional(optional);
    return {std::move(ctx), {}};
}

// Leaves _owned false, so the destructor touches none of these handles and the adopter must keep
// them alive as long as the context. The extension list is taken at its word: a name the device
// was not made with would lead to entry points that may not be used, and a name left out merely
// leaves its feature off.
std::unique_ptr<VulkanContext> VulkanContext::Adopt(const AdoptedVulkan& adopted,
                                                    const std::vector<std::string>& optionalExtensions) {
    std::unique_ptr<VulkanContext> ctx(new VulkanContext());
    ctx->_instance = adopted.instance;
    ctx->_physicalDevice = adopted.physicalDevice;
    ctx->_device = adopted.device;
    ctx->_queueFamily = adopted.queueFamily;
    vkGetDeviceQueue(ctx->_device, adopted.queueFamily, adopted.queueIndex, &ctx->_queue);
    ctx->Describe(ctx->_physicalDevice);
    ctx->EnableOptional(optionalExtensions);
    return ctx;
}

void VulkanContext::EnableOptional(const std::vector<std::string>& enabled) {
    // One name stands for the pair, as OptionalDeviceExtensions() offers both or neither. An
    // adopter therefore has to enable vkCreateRenderPass2KHR's extension whenever it lists the
    // resolve one.
    if (std::find(enabled.begin(), enabled.end(), VK_KHR_DEPTH_STENCIL_RESOLVE_EXTENSION_NAME) != enabled.end()) {
        _createRenderPass2 =
            reinterpret_cast<PFN_vkCreateRenderPass2KHR>(vkGetDeviceProcAddr(_device, "vkCreateRenderPass2KHR"));
    }
    if (std::find(enabled.begin(), enabled.end(), VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME) == enabled.end()) {
        // Leaves the alignment at 0, which hostImport() reports as no import.
        return;
    }
    _hostPointerProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
        vkGetDeviceProcAddr(_device, "vkGetMemoryHostPointerPropertiesEXT"));
    VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{};
    host.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &host;
    vkGetPhysicalDeviceProperties2(_physicalDevice, &properties);
    // The import rounds a picture's planes out to whole alignment units; past
    // a page that could reach memory the process has not mapped.
    const auto page = static_cast<VkDeviceSize>(sysconf(_SC_PAGESIZE));
    const VkDeviceSize alignment = host.minImportedHostPointerAlignment;
    // The alignment must divide the page size, so that rounding out to it stays within pages
    // already touched. With 4096-byte pages an alignment of 64 or 4096 is accepted, while 65536
    // leaves import off.
    if (_hostPointerProperties && alignment > 0 && alignment <= page && page % alignment == 0) {
        _hostImportAlignment = alignment;
    }
}

// Returns a bit mask with one bit per memory type. Zero covers both a device without the extension
// and a pointer the driver refuses, so callers need a single test before falling back to a copy.
std::uint32_t VulkanContext::HostPointerMemoryTypes(const void* pointer) const {
    if (!_hostPointerProperties) {
        return 0;
    }
    VkMemoryHostPointerPropertiesEXT properties{};
    properties.sType = VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT;
    if (_hostPointerProperties(_device, VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT, pointer, &properties) !=
        VK_SUCCESS) {
        return 0;
    }
    return properties.memoryTypeBits;
}

// Must run before MemoryType(), which would otherwise see a memory type count of 0 and find
// nothing.
void VulkanContext::Describe(VkPhysicalDevice device) {
    vkGetPhysicalDeviceProperties(device, &_properties);
    vkGetPhysicalDeviceMemoryProperties(device, &_memory);
    _deviceName = _properties.deviceName;
    _softwareDevice = _properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

VulkanContext::~VulkanContext() {
    if (!_owned) {
        return;
    }
    if (_device != VK_NULL_HANDLE) {
        // A device may not be destroyed while its queue still works. Objects made from it, such as
        // a renderer's, must be gone before this point too.
        vkDeviceWaitIdle(_device);
        vkDestroyDevice(_device, nullptr);
    }
    if (_messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(_instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) {
            destroy(_instance, _messenger, nullptr);
        }
    }
    if (_instance != VK_NULL_HANDLE) {
        // Comes last because the messenger belongs to the instance. With validation on,
        // OnMessage() can still be called from here; the mutex and the message list are alive
        // until this body ends.
        vkDestroyInstance(_instance, nullptr);
    }
}

std::uint32_t VulkanContext::MemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < _memory.memoryTypeCount; ++i) {
        // The lowest matching index wins. With typeBits 6 (types 1 and 2), type 0 is passed over;
        // if type 1 lacks one of the flags and type 2 has them all, the result is 2.
        if ((typeBits & (1u << i)) && (_memory.memoryTypes[i].propertyFlags & flags) == flags) {
            return i;
        }
    }
    return UINT32_MAX;
}

std::size_t VulkanContext::validationMessageCount() const {
    std::lock_guard lock(_messagesMutex);
    // A running total: TakeValidationMessages() empties the list but leaves this count as it is.
    return _messageCount;
}

std::vector<std::string> VulkanContext::TakeValidationMessages() {
    std::lock_guard lock(_messagesMutex);
    return std::exchange(_messages, {});
}

VkBool32 VulkanContext::OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                  const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
    auto* ctx = static_cast<VulkanContext*>(self);
    std::lock_guard lock(ctx->_messagesMutex);
    ++ctx->_messageCount;
    ctx->_messages.emplace_back(data && data->pMessage ? data->pMessage : "(no text)");
    // False lets the Vulkan call that caused the message go on; true would ask the layer to abort
    // it.
    return VK_FALSE;
}

// A family that offers graphics can also do transfers, so the one queue made from it serves both
// drawing and copying.
std::optional<std::uint32_t> VulkanContext::GraphicsQueueFamily(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace obl::view
