/*
 * Creates the Vulkan instance and device through the OpenXR runtime, gives each eye a colour
 * swapchain and, if asked, a depth one, and fills them each frame. CreateDevice comes first, as
 * the rest uses its device and command pool; CreateDepthSwapchains follows CreateSwapchains, whose
 * eye sizes it takes. DrawEyes acquires the images, lets the renderer draw them or Submit clear
 * them, and releases them. Each colour image has a slot of its own, a command buffer and a fence,
 * picked by the index the runtime returns. Errors travel up as text.
 */
#include "hosts/openxr/XrGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hosts/openxr/XrResultName.h"
#include "hosts/openxr/XrSwapchainImages.h"
#include "view/vulkan/VulkanContext.h"
#include "view/vulkan/VulkanResult.h"

namespace obl::openxr {

namespace {

Unexpected<std::string> Failed(const char* what, XrResult r) {
    return Unexpected(std::string(what) + " failed: " + XrResultName(r));
}
Unexpected<std::string> VkFailed(const char* what, VkResult r) {
    return Unexpected(view::VulkanFailure(std::string(what) + " failed", r));
}

// A name the runtime cannot resolve leaves `f` null, so callers test the pointer and not a result
// code. F must be the function type that belongs to `name`, as the cast checks nothing.
template <typename F>
F Proc(XrInstance instance, const char* name) {
    PFN_xrVoidFunction f = nullptr;
    xrGetInstanceProcAddr(instance, name, &f);
    return reinterpret_cast<F>(f);
}

// Record relies on this to decide whether a clear colour must be made linear first. An sRGB format
// added to the choice in CreateSwapchains must be added here too, or plain eyes would come out too
// bright.
bool IsSrgb(int64_t format) { return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB; }
// Submit relies on this to put a snapshot's red and blue in order, so it too must keep up with the
// formats CreateSwapchains may choose.
bool IsBgra(int64_t format) { return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM; }

/// An sRGB image stores the encoded value of what it is cleared with; the
/// scene's colours are already encoded.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Waits for all earlier commands and holds back all later ones, so callers need to get only the
// layouts and access masks right. Passing UNDEFINED as `from` lets the old contents go. The image
// stays in one queue family, and the range is its single mip level and layer.
void Barrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
             VkAccessFlags dstAccess) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &b);
}

/// Fails when an eye of this size cannot be had, naming `scale` when the
/// size came from one.
Result<void> WithinTheLargest(const XrViewConfigurationView& v, int width, int height, std::optional<float> scale) {
    // An eye of exactly the largest size passes; one side too long is enough to fail. A
    // recommended 2000x2000 at scale 1.5 asks for 3000x3000 and is refused where the limit is
    // 2500x2500.
    if (width <= static_cast<int>(v.maxImageRectWidth) && height <= static_cast<int>(v.maxImageRectHeight)) {
        return {};
    }
    std::string from;
    if (scale) {
        char text[80];
        // At its longest this text takes about 60 characters, so the 80 leave room; snprintf would
        // cut it short rather than overrun.
        std::snprintf(text, sizeof text, " (%g times the recommended %ux%u)", static_cast<double>(*scale),
                      v.recommendedImageRectWidth, v.recommendedImageRectHeight);
        from = text;
    }
    return Unexpected("an eye of " + std::to_string(width) + "x" + std::to_string(height) + from +
                      " is larger than the runtime allows (" + std::to_string(v.maxImageRectWidth) + "x" +
                      std::to_string(v.maxImageRectHeight) + ")");
}

}  // namespace

// Order matters: the swapchains go first, while the renderer can still forget their images, then
// the renderer before the context it was built on, and the device and instance last. The session
// must still exist if swapchains are left, because destroying a session destroys its swapchains
// too; otherwise DestroySwapchains has to be called before the session ends.
XrGraphics::~XrGraphics() {
    DestroySwapchains();
    _renderer.reset();
    _context.reset();
    // CreateDevice can stop at any step, so each handle is tested before it is destroyed.
    if (_device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(_device);
        if (_readBuffer != VK_NULL_HANDLE) {
            vkDestroyBuffer(_device, _readBuffer, nullptr);
            vkFreeMemory(_device, _readMemory, nullptr);
        }
        if (_pool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(_device, _pool, nullptr);
        }
        vkDestroyDevice(_device, nullptr);
    }
    if (_instance != VK_NULL_HANDLE) {
        vkDestroyInstance(_instance, nullptr);
    }
}

Result<void> XrGraphics::CreateDevice(XrInstance instance, XrSystemId system) {
    // Extension functions are not exported by the OpenXR loader and have to be looked up on the
    // instance.
    auto requirements = Proc<PFN_xrGetVulkanGraphicsRequirements2KHR>(instance, "xrGetVulkanGraphicsRequirements2KHR");
    auto createInstance = Proc<PFN_xrCreateVulkanInstanceKHR>(instance, "xrCreateVulkanInstanceKHR");
    auto graphicsDevice = Proc<PFN_xrGetVulkanGraphicsDevice2KHR>(instance, "xrGetVulkanGraphicsDevice2KHR");
    auto createDevice = Proc<PFN_xrCreateVulkanDeviceKHR>(instance, "xrCreateVulkanDeviceKHR");
    if (!requirements || !createInstance || !graphicsDevice || !createDevice) {
        return Unexpected("the runtime lacks the functions of XR_KHR_vulkan_enable2");
    }
    XrGraphicsRequirementsVulkan2KHR needs{XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN2_KHR};
    // OpenXR demands this query before a session may be created with a Vulkan device, so the call
    // is needed for more than its answer.
    if (const XrResult r = requirements(instance, system, &needs); XR_FAILED(r)) {
        return Failed("xrGetVulkanGraphicsRequirements2KHR", r);
    }
    // The runtime adds its own extensions to these.
    const view::VulkanRequirements rendererNeeds = view::VulkanContext::Requirements();
    // These vectors hold borrowed pointers into the strings of `rendererNeeds`, which must
    // therefore live until the instance and the device have been created.
    std::vector<const char*> instanceExtensions;
    for (const std::string& e : rendererNeeds.instanceExtensions) {
        instanceExtensions.push_back(e.c_str());
    }
    std::vector<const char*> deviceExtensions;
    for (const std::string& e : rendererNeeds.deviceExtensions) {
        deviceExtensions.push_back(e.c_str());
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "obl";
    // Vulkan versions are packed so that a later one is the larger number, which lets max pick: a
    // renderer content with 1.0 still gets 1.1.
    app.apiVersion = std::max<uint32_t>(VK_API_VERSION_1_1, rendererNeeds.apiVersion);
    VkInstanceCreateInfo vkInstanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    vkInstanceInfo.pApplicationInfo = &app;
    vkInstanceInfo.enabledExtensionCount = static_cast<uint32_t>(instanceExtensions.size());
    vkInstanceInfo.ppEnabledExtensionNames = instanceExtensions.data();
    XrVulkanInstanceCreateInfoKHR instanceInfo{XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR};
    instanceInfo.systemId = system;
    instanceInfo.pfnGetInstanceProcAddr = &vkGetInstanceProcAddr;
    instanceInfo.vulkanCreateInfo = &vkInstanceInfo;
    VkResult vk = VK_SUCCESS;
    // Two results come back: `r` for the runtime's own part and `vk` for the Vulkan call it made.
    // The first can succeed while the second fails, so both are tested, and the message names the
    // one that failed.
    if (const XrResult r = createInstance(instance, &instanceInfo, &_instance, &vk); XR_FAILED(r) || vk) {
        return XR_FAILED(r) ? Failed("xrCreateVulkanInstanceKHR", r) : VkFailed("vkCreateInstance", vk);
    }
    XrVulkanGraphicsDeviceGetInfoKHR deviceGet{XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR};
    deviceGet.systemId = system;
    deviceGet.vulkanInstance = _instance;
    // The runtime chooses the physical device, since the images it shares must live on the one it
    // composes with.
    if (const XrResult r = graphicsDevice(instance, &deviceGet, &_physical); XR_FAILED(r)) {
        return Failed("xrGetVulkanGraphicsDevice2KHR", r);
    }
    const std::optional<uint32_t> graphics = view::VulkanContext::GraphicsQueueFamily(_physical);
    if (!graphics) {
        return Unexpected("the runtime's Vulkan device has no graphics queue");
    }
    _queueFamily = *graphics;
    // Kept in a member for two uses: the loop below borrows its strings for device creation, and
    // CreateRenderer tells the context which optional extensions were enabled.
    _optionalExtensions = view::VulkanContext::OptionalDeviceExtensions(_physical);
    for (const std::string& e : _optionalExtensions) {
        deviceExtensions.push_back(e.c_str());
    }
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = _queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo vkDeviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    vkDeviceInfo.queueCreateInfoCount = 1;
    vkDeviceInfo.pQueueCreateInfos = &queueInfo;
    vkDeviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
    vkDeviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    XrVulkanDeviceCreateInfoKHR deviceInfo{XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR};
    deviceInfo.systemId = system;
    deviceInfo.pfnGetInstanceProcAddr = &vkGetInstanceProcAddr;
    deviceInfo.vulkanPhysicalDevice = _physical;
    deviceInfo.vulkanCreateInfo = &vkDeviceInfo;
    if (const XrResult r = createDevice(instance, &deviceInfo, &_device, &vk); XR_FAILED(r) || vk) {
        return XR_FAILED(r) ? Failed("xrCreateVulkanDeviceKHR", r) : VkFailed("vkCreateDevice", vk);
    }
    // Queue 0 is the single queue requested above. The binding below names the same family and
    // index, so the session and Submit share one queue.
    vkGetDeviceQueue(_device, _queueFamily, 0, &_queue);
    _binding.type = XR_TYPE_GRAPHICS_BINDING_VULKAN2_KHR;
    _binding.instance = _instance;
    _binding.physicalDevice = _physical;
    _binding.device = _device;
    _binding.queueFamilyIndex = _queueFamily;
    _binding.queueIndex = 0;
    // A renderer that fails to start does not fail the device, so it reports through
    // _rendererError. The command pool is needed even for plain eyes, so its result is the one
    // returned.
    CreateRenderer();
    return CreateCommands();
}

void XrGraphics::CreateRenderer() {
    _context = view::VulkanContext::Adopt({_instance, _physical, _device, _queueFamily, 0}, _optionalExtensions);
    auto renderer = std::make_unique<view::VulkanHeadViewRenderer>(*_context);
    // On this path the local renderer is destroyed and _renderer stays null, which is what
    // DrawEyes and CreateDepthSwapchains test for.
    if (!renderer->ready()) {
        // The session goes on with plain eyes; the caller logs why.
        _rendererError = renderer->error();
        return;
    }
    _renderer = std::move(renderer);
}

Result<void> XrGraphics::CreateCommands() {
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Without this flag Submit could not reset one slot's command buffer by itself; only the pool
    // as a whole could be reset.
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = _queueFamily;
    if (const VkResult r = vkCreateCommandPool(_device, &info, nullptr, &_pool); r != VK_SUCCESS) {
        return VkFailed("vkCreateCommandPool", r);
    }
    return {};
}

// `pixels`, when given, sets the size of both eyes and `scale` is ignored. A failure part way
// leaves the swapchains stored so far in _eyes, where DestroySwapchains finds them.
Result<void> XrGraphics::CreateSwapchains(XrInstance instance, XrSystemId system, XrSession session, float scale,
                                          std::optional<std::array<int, 2>> pixels) {
    uint32_t viewCount = 0;
    if (const XrResult r = xrEnumerateViewConfigurationViews(
            instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &viewCount, nullptr);
        XR_FAILED(r)) {
        return Failed("xrEnumerateViewConfigurationViews", r);
    }
    // The runtime reads the type of each element before it fills it, so the vector cannot start
    // out zeroed.
    std::vector<XrViewConfigurationView> views(viewCount, {XR_TYPE_VIEW_CONFIGURATION_VIEW});
    // Exactly two views are required, because eyes, slots and depth sizes are all kept in arrays
    // of two.
    if (const XrResult r = xrEnumerateViewConfigurationViews(
            instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, viewCount, &viewCount, views.data());
        XR_FAILED(r) || viewCount != 2) {
        if (XR_FAILED(r)) {
            return Failed("xrEnumerateViewConfigurationViews", r);
        }
        return Unexpected("the runtime's stereo view has " + std::to_string(viewCount) + " views");
    }
    uint32_t formatCount = 0;
    if (const XrResult r = xrEnumerateSwapchainFormats(session, 0, &formatCount, nullptr); XR_FAILED(r)) {
        return Failed("xrEnumerateSwapchainFormats", r);
    }
    std::vector<int64_t> formats(formatCount);
    if (const XrResult r = xrEnumerateSwapchainFormats(session, formatCount, &formatCount, formats.data());
        XR_FAILED(r)) {
        return Failed("xrEnumerateSwapchainFormats", r);
    }
    // The second call may write fewer formats than the first announced; the zeros left over must
    // not be searched.
    formats.resize(formatCount);
    // 0 is VK_FORMAT_UNDEFINED, which no swapchain can have, so it can mean that nothing was
    // found.
    _format = 0;
    // Our order counts, not the runtime's: a runtime that lists UNORM first still gets an sRGB
    // format if it offers one of these.
    for (const int64_t wanted :
         {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM}) {
        if (std::find(formats.begin(), formats.end(), wanted) != formats.end()) {
            _format = wanted;
            break;
        }
    }
    if (_format == 0) {
        return Unexpected("the runtime offers no 8-bit RGBA swapchain format");
    }
    for (std::size_t e = 0; e < 2; ++e) {
        Eye& eye = _eyes[e];
        const XrViewConfigurationView& v = views[e];
        eye.recommendedWidth = static_cast<int>(v.recommendedImageRectWidth);
        // Rounded to the nearest pixel, halves upwards: 1001 at scale 0.5 is 500.5 and becomes
        // 501. The floor of 1 catches a tiny scale, as 100 at 0.001 would round to 0, a size no
        // image can have. Sizes given as `pixels` get no such floor.
        eye.width =
            pixels ? (*pixels)[0] : std::max(1, static_cast<int>(std::lround(v.recommendedImageRectWidth * scale)));
        eye.height =
            pixels ? (*pixels)[1] : std::max(1, static_cast<int>(std::lround(v.recommendedImageRectHeight * scale)));
        // Checked before the swapchain is made, so that the message can name the size and the
        // limit. With `pixels` no scale is passed, as the size did not come from one.
        OBL_TRY(WithinTheLargest(v, eye.width, eye.height, pixels ? std::nullopt : std::optional(scale)));
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        // The renderer draws into the image as a colour attachment, a plain eye is cleared as a
        // transfer destination, and a snapshot is copied out of it as a transfer source.
        info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT |
                          XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT;
        info.format = _format;
        info.sampleCount = 1;
        info.width = static_cast<uint32_t>(eye.width);
        info.height = static_cast<uint32_t>(eye.height);
        info.faceCount = 1;
        info.arraySize = 1;
        info.mipCount = 1;
        XrSwapchainImages made = OBL_TRY(XrSwapchainImages::Make(session, info));
        // The handle passes to the eye at once, so that DestroySwapchains can find it should a
        // slot below fail.
        eye.swapchain = made.swapchain;
        eye.images = std::move(made.images);
        // One slot for each image: the index the runtime hands out picks both, so a command buffer
        // returns to use only when its image does.
        _slots[e].resize(eye.images.size());
        for (Slot& slot : _slots[e]) {
            VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            alloc.commandPool = _pool;
            alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            alloc.commandBufferCount = 1;
            if (const VkResult r = vkAllocateCommandBuffers(_device, &alloc, &slot.commands); r != VK_SUCCESS) {
                return VkFailed("vkAllocateCommandBuffers", r);
            }
            VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            // Submit waits on the fence before it uses the slot. Created unsignalled, it would
            // make the first wait last for ever.
            fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            if (const VkResult r = vkCreateFence(_device, &fence, nullptr, &slot.done); r != VK_SUCCESS) {
                return VkFailed("vkCreateFence", r);
            }
        }
    }
    return {};
}

// Must follow CreateSwapchains, as it takes the eye sizes from there. On failure _depth stays
// empty and DrawEyes goes on with colour alone.
Result<void> XrGraphics::CreateDepthSwapchains(XrSession session) {
    // A renderer is only ever kept after its context was made, so testing it first also guards the
    // use of _context.
    if (!_renderer || !_context->createRenderPass2()) {
        return Unexpected(std::string("the Vulkan device cannot resolve depth (VK_KHR_depth_stencil_resolve)"));
    }
    uint32_t count = 0;
    if (const XrResult r = xrEnumerateSwapchainFormats(session, 0, &count, nullptr); XR_FAILED(r)) {
        return Failed("xrEnumerateSwapchainFormats", r);
    }
    std::vector<int64_t> formats(count);
    if (const XrResult r = xrEnumerateSwapchainFormats(session, count, &count, formats.data()); XR_FAILED(r)) {
        return Failed("xrEnumerateSwapchainFormats", r);
    }
    formats.resize(count);
    // Only optimal tiling is looked at. The usage asked of the swapchain is depth attachment, so
    // that one feature bit decides.
    const std::optional<int64_t> format = XrDepthSwapchains::ChooseFormat(formats, [this](int64_t f) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(_physical, static_cast<VkFormat>(f), &properties);
        return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
    });
    if (!format) {
        return Unexpected(std::string("the runtime offers no depth format the Vulkan device draws into"));
    }
    // Depth takes the size of its eye's colour image, so that the two match pixel for pixel. The
    // temporary is moved in and gives up its handles, so its end destroys nothing.
    _depth.emplace(OBL_TRY(XrDepthSwapchains::Make(
        session, *format, {{{_eyes[0].width, _eyes[0].height}, {_eyes[1].width, _eyes[1].height}}})));
    return {};
}

// The renderer finishes and forgets the images before they are destroyed, so it keeps nothing that
// refers to them. Slots and eyes are emptied on the way, so a second call, such as the
// destructor's, finds nothing left to destroy.
void XrGraphics::DestroySwapchains() {
    if (_renderer) {
        _renderer->Finish();
        for (const Eye& eye : _eyes) {
            for (const XrSwapchainImageVulkan2KHR& image : eye.images) {
                _renderer->Forget(image.image);
            }
        }
        for (const VkImage image : _depth ? _depth->Images() : std::vector<VkImage>{}) {
            _renderer->Forget(image);
        }
    }
    _depth.reset();
    _depthDrawn = false;
    if (_device != VK_NULL_HANDLE) {
        // Submit returns without waiting unless it takes a snapshot, so the GPU may still be using
        // the command buffers and fences freed below.
        vkDeviceWaitIdle(_device);
    }
    for (std::size_t e = 0; e < 2; ++e) {
        for (Slot& slot : _slots[e]) {
            vkFreeCommandBuffers(_device, _pool, 1, &slot.commands);
            vkDestroyFence(_device, slot.done, nullptr);
        }
        _slots[e].clear();
        if (_eyes[e].swapchain != XR_NULL_HANDLE) {
            xrDestroySwapchain(_eyes[e].swapchain);
        }
        // Clears the handle, the images and the sizes together, so nothing stale is destroyed
        // again or drawn into.
        _eyes[e] = Eye{};
    }
}

// `now` and `written` follow the image's layout and its last write from step to step. A cleared
// eye goes from undefined to transfer destination to colour attachment; a snapshot adds transfer
// source before the last step. A drawn eye with a snapshot goes from colour attachment to transfer
// source and back.
Result<void> XrGraphics::Record(VkCommandBuffer commands, VkImage image, const Eye& eye, std::optional<Color> clear,
                                bool readBack) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (const VkResult r = vkBeginCommandBuffer(commands, &begin); r != VK_SUCCESS) {
        return VkFailed("vkBeginCommandBuffer", r);
    }
    // Drawn by the renderer, the image waits in the colour-attachment layout.
    VkImageLayout now = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAccessFlags written = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    if (clear) {
        // The clear overwrites every pixel, so the old layout and contents need not be known and
        // there is no earlier write to wait for.
        Barrier(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT);
        const bool srgb = IsSrgb(_format);
        VkClearColorValue value{};
        // The image encodes what it is given: 0.5 is made linear as about 0.214, which is stored
        // as 0.5 again. A UNORM image stores the number as it is.
        value.float32[0] = srgb ? Linear(clear->r) : clear->r;
        value.float32[1] = srgb ? Linear(clear->g) : clear->g;
        value.float32[2] = srgb ? Linear(clear->b) : clear->b;
        value.float32[3] = 1.0f;
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
        now = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        written = VK_ACCESS_TRANSFER_WRITE_BIT;
    }
    if (readBack) {
        Barrier(commands, image, now, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, written, VK_ACCESS_TRANSFER_READ_BIT);
        now = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        // The copy only reads the image, so the barrier that follows has no write to make visible.
        written = 0;
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {static_cast<uint32_t>(eye.width), static_cast<uint32_t>(eye.height), 1};
        // The zeroed row length and height mean tightly packed rows, which is the width times
        // height times 4 bytes that Submit reads.
        vkCmdCopyImageToBuffer(commands, image, now, _readBuffer, 1, &copy);
    }
    if (now != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL) {
        // The runtime takes the image in the colour-attachment layout.
        Barrier(commands, image, now, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, written | VK_ACCESS_TRANSFER_READ_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    }
    if (const VkResult r = vkEndCommandBuffer(commands); r != VK_SUCCESS) {
        return VkFailed("vkEndCommandBuffer", r);
    }
    return {};
}

// A buffer that is large enough is used again. Both eyes can share it because Submit has copied
// one eye's pixels out before the next eye is submitted; for the same reason the old buffer can be
// destroyed here without waiting for the GPU.
Result<void> XrGraphics::EnsureReadBuffer(VkDeviceSize size) {
    if (_readSize >= size) {
        return {};
    }
    if (_readBuffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(_device, _readBuffer, nullptr);
        vkFreeMemory(_device, _readMemory, nullptr);
        _readBuffer = VK_NULL_HANDLE;
    }
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (const VkResult r = vkCreateBuffer(_device, &info, nullptr, &_readBuffer); r != VK_SUCCESS) {
        return VkFailed("vkCreateBuffer", r);
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(_device, _readBuffer, &needs);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(_physical, &memory);
    // Coherent memory lets Submit read the mapped bytes without invalidating them first.
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = UINT32_MAX;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of memoryTypeBits says whether the buffer may live in type i: with binary 0110
        // only types 1 and 2 are considered. The first of those with both host properties wins.
        if ((needs.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & kHost) == kHost) {
            alloc.memoryTypeIndex = i;
            break;
        }
    }
    if (alloc.memoryTypeIndex == UINT32_MAX) {
        return Unexpected("no host-visible memory to read a snapshot back");
    }
    if (const VkResult r = vkAllocateMemory(_device, &alloc, nullptr, &_readMemory); r != VK_SUCCESS) {
        return VkFailed("vkAllocateMemory", r);
    }
    if (const VkResult r = vkBindBufferMemory(_device, _readBuffer, _readMemory, 0); r != VK_SUCCESS) {
        return VkFailed("vkBindBufferMemory", r);
    }
    _readSize = size;
    return {};
}

// Clears the eye when `clear` is given and copies it out when `readBack` is. DrawEyes must have
// acquired and waited for image `index` before, and releases it after.
Result<void> XrGraphics::Submit(int eyeIndex, uint32_t index, std::optional<Color> clear, view::RgbaImage* readBack) {
    const auto e = static_cast<std::size_t>(eyeIndex);
    const Eye& eye = _eyes[e];
    // Widened before multiplying, so the product cannot overflow an int. The chosen formats all
    // take 4 bytes a pixel: 2000x2000 is 16,000,000 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(eye.width) * static_cast<VkDeviceSize>(eye.height) * 4;
    if (readBack) {
        OBL_TRY(EnsureReadBuffer(bytes));
    }
    Slot& slot = _slots[e][index];
    // The slot's last use was a whole swapchain round ago: long done.
    if (const VkResult r = vkWaitForFences(_device, 1, &slot.done, VK_TRUE, UINT64_MAX); r != VK_SUCCESS) {
        return VkFailed("vkWaitForFences", r);
    }
    if (const VkResult r = vkResetFences(_device, 1, &slot.done); r != VK_SUCCESS) {
        return VkFailed("vkResetFences", r);
    }
    // Allowed only once the GPU is done with the buffer, which the fence wait above ensures.
    if (const VkResult r = vkResetCommandBuffer(slot.commands, 0); r != VK_SUCCESS) {
        return VkFailed("vkResetCommandBuffer", r);
    }
    OBL_TRY(Record(slot.commands, eye.images[index].image, eye, clear, readBack != nullptr));
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &slot.commands;
    // The fence is signalled when the GPU finishes this work; the slot's next use waits on it, as
    // does the snapshot below.
    if (const VkResult r = vkQueueSubmit(_queue, 1, &submit, slot.done); r != VK_SUCCESS) {
        return VkFailed("vkQueueSubmit", r);
    }
    if (!readBack) {
        return {};
    }
    // A snapshot is rare and asked for: this frame waits for its copy.
    if (const VkResult r = vkWaitForFences(_device, 1, &slot.done, VK_TRUE, UINT64_MAX); r != VK_SUCCESS) {
        return VkFailed("vkWaitForFences", r);
    }
    void* mapped = nullptr;
    if (const VkResult r = vkMapMemory(_device, _readMemory, 0, bytes, 0, &mapped); r != VK_SUCCESS) {
        return VkFailed("vkMapMemory", r);
    }
    readBack->width = eye.width;
    readBack->height = eye.height;
    readBack->rgba.resize(static_cast<std::size_t>(bytes));
    std::memcpy(readBack->rgba.data(), mapped, static_cast<std::size_t>(bytes));
    vkUnmapMemory(_device, _readMemory);
    // The copy keeps the image's byte order. Blue 10, green 20, red 30, alpha 255 becomes 30, 20,
    // 10, 255 by swapping the first and third byte of each pixel.
    if (IsBgra(_format)) {
        for (std::size_t i = 0; i + 3 < readBack->rgba.size(); i += 4) {
            std::swap(readBack->rgba[i], readBack->rgba[i + 2]);
        }
    }
    return {};
}

// Both colour images are acquired and waited for before any drawing, because the renderer draws
// the two eyes in one call. With a scene and a renderer the eyes are drawn; otherwise they are
// cleared to `background`. Submit is then needed only for clearing or for a snapshot.
Result<void> XrGraphics::DrawEyes(const view::HeadView* scene, const std::array<view::EyeView, 2>& eyes,
                                  Color background, std::array<view::RgbaImage, 2>* readBack,
                                  view::VulkanScenePart part) {
    std::array<uint32_t, 2> index{};
    for (std::size_t e = 0; e < 2; ++e) {
        if (const XrResult r = xrAcquireSwapchainImage(_eyes[e].swapchain, nullptr, &index[e]); XR_FAILED(r)) {
            return Failed("xrAcquireSwapchainImage", r);
        }
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        if (const XrResult r = xrWaitSwapchainImage(_eyes[e].swapchain, &wait); XR_FAILED(r)) {
            return Failed("xrWaitSwapchainImage", r);
        }
    }
    const bool drawn = scene && _renderer;
    // Set anew each frame: a frame of plain eyes uses no depth images even when depth swapchains
    // exist.
    _depthDrawn = drawn && _depth;
    std::array<VkImage, 2> depth{};
    if (_depthDrawn) {
        depth = OBL_TRY(_depth->Acquire());
    }
    if (drawn) {
        std::array<view::VulkanTarget, 2> targets;
        for (std::size_t e = 0; e < 2; ++e) {
            // Every frame is drawn anew: the old contents may go.
            targets[e] = {_eyes[e].images[index[e]].image,
                          static_cast<VkFormat>(_format),
                          {static_cast<uint32_t>(_eyes[e].width), static_cast<uint32_t>(_eyes[e].height)},
                          0,
                          VK_IMAGE_LAYOUT_UNDEFINED};
            if (_depthDrawn) {
                targets[e].depth = depth[e];
                targets[e].depthFormat = static_cast<VkFormat>(_depth->Format());
            }
        }
        const bool rendered = _renderer->Render(*scene, eyes, targets, part);
        // Released before `rendered` is tested, so that a failed draw does not leave the depth
        // images acquired.
        if (_depthDrawn) {
            OBL_TRY(_depth->Release());
        }
        if (!rendered) {
            return Unexpected("the head view could not be drawn: " + _renderer->error());
        }
    }
    for (std::size_t e = 0; e < 2; ++e) {
        // The renderer has already left the image in the layout the runtime expects, so a drawn
        // eye with no snapshot needs no more commands.
        if (drawn && !readBack) {
            continue;
        }
        // A drawn eye passes no clear colour, or its snapshot would show only the background.
        const std::optional<Color> clear = drawn ? std::nullopt : std::optional<Color>(background);
        OBL_TRY(Submit(static_cast<int>(e), index[e], clear, readBack ? &(*readBack)[e] : nullptr));
    }
    // Comes after every submission that writes the images. The GPU need not have finished: OpenXR
    // asks only that the work is on the bound queue by then.
    for (std::size_t e = 0; e < 2; ++e) {
        XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
        if (const XrResult r = xrReleaseSwapchainImage(_eyes[e].swapchain, &release); XR_FAILED(r)) {
            return Failed("xrReleaseSwapchainImage", r);
        }
    }
    return {};
}

}  // namespace obl::openxr
