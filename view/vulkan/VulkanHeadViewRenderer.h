#pragma once
// Draws a captured HeadView with Vulkan, once per eye, into images it is
// handed (an OpenXR swapchain's) or into images it owns (snapshots, read back
// to RGBA8). It draws what the software renderer draws and agrees with it:
//  - the 360° surface, computed per pixel from the view direction (no sphere
//    mesh, no seam), times the tint, turned by the surface's rotation;
//  - the shaded volumes, the canvas rectangles in their order (colour,
//    picture, radial/horizontal/vertical fill, group alpha, text drawn by the
//    same FreeType rasteriser), the particles as glowing discs;
//  - blending in linear light into an sRGB target (pictures and colours are
//    sRGB-encoded, as the engine keeps them).
//
// Threads: one renderer is used by one thread, the render thread. Render()
// records and submits and returns without waiting for the GPU; it waits only
// when it reuses the frame slot of two frames ago (a fence), which the
// runtime's frame pacing makes short. ReadBack() waits for its own frame, so
// it belongs on a worker thread (the snapshot writer's), never the main thread.
//
// Per-frame counters (CPU side) tell what a frame cost: bytes copied to the
// GPU, render passes, draw calls and pipeline switches.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <vulkan/vulkan.h>

#include "view/EyeView.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"
#include "view/vulkan/VulkanContext.h"

namespace obl::view {

/// An image to draw one eye into. The renderer makes (and keeps, until
/// Forget) an image view and framebuffer for it.
struct VulkanTarget {
    VkImage image = VK_NULL_HANDLE;
    /// An sRGB format (VK_FORMAT_R8G8B8A8_SRGB, B8G8R8A8_SRGB) gives correct
    /// colours; a UNORM one stores linear light, darker than meant.
    VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
    VkExtent2D extent{0, 0};
    /// For array images (one swapchain for both eyes).
    std::uint32_t arrayLayer = 0;
    /// The layout the image is in when Render() is called and is left in
    /// (an OpenXR swapchain image: VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL).
    /// VK_IMAGE_LAYOUT_UNDEFINED means "contents may be dropped" and leaves
    /// the image in COLOR_ATTACHMENT_OPTIMAL.
    VkImageLayout layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    /// Where the pass also leaves its depth (an OpenXR depth swapchain's
    /// image, of `depthFormat`): 0 at the near plane, 1 at infinity, in
    /// VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL; its old contents go.
    /// Needs the context's createRenderPass2.
    VkImage depth = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
};

/// What a pass draws of the view.
enum class VulkanScenePart {
    /// Everything, the 360° surface behind it all.
    kWhole,
    /// Everything but the surface, over transparent black, with alpha (an
    /// OpenXR projection layer above the video's own layer).
    kAboveSurface,
    /// The surface picture alone, times the tint, laid out flat: the target's
    /// top row is the picture's top (the video's own equirect layer). The
    /// eye is not used.
    kSurfaceUnrolled,
};

struct VulkanFrameCounters {
    std::uint64_t bytesUploaded = 0;
    /// Of those, video planes the device copied straight from the decoder's
    /// memory (no copy on the drawing thread).
    std::uint64_t bytesLent = 0;
    std::uint32_t renderPasses = 0;
    std::uint32_t drawCalls = 0;
    std::uint32_t pipelineSwitches = 0;
};

class VulkanHeadViewRenderer {
public:
    /// The projection's near plane in metres; it has no far one (depth 1 is infinity).
    static constexpr float kNearPlane = 0.01f;

    /// `samples` per pixel where the device takes them (else one): edges
    /// are smoothed by drawing multisampled and resolving into the target.
    explicit VulkanHeadViewRenderer(VulkanContext& context, VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_4_BIT);
    ~VulkanHeadViewRenderer();
    VulkanHeadViewRenderer(const VulkanHeadViewRenderer&) = delete;
    VulkanHeadViewRenderer& operator=(const VulkanHeadViewRenderer&) = delete;

    /// False with a reason when a pipeline or the text rasteriser could not be made.
    bool ready() const { return _ready; }
    const std::string& error() const { return _error; }

    /// Draws `view` once per eye, eyes[i] into targets[i] (the same count),
    /// and submits. Returns false (nothing submitted) for mismatched counts,
    /// an empty extent or a failing Vulkan call (`error()` says which).
    bool Render(const HeadView& view, std::span<const EyeView> eyes, std::span<const VulkanTarget> targets,
                VulkanScenePart part = VulkanScenePart::kWhole);

    /// Draws one eye into an image of its own (R8G8B8A8_SRGB) and reads it
    /// back: rows from the top, RGBA8, as PNG files take them. Waits for the
    /// GPU. Empty on failure.
    RgbaImage ReadBack(const HeadView& view, const EyeView& eye, int width, int height,
                       VulkanScenePart part = VulkanScenePart::kWhole);

    /// True once every frame submitted so far has finished on the GPU (polled, never waits).
    bool Idle();
    /// Waits until the GPU is done with every submitted frame (before the targets go away).
    void Finish();
    /// Drops the view and framebuffer made for `image` (a swapchain being destroyed).
    void Forget(VkImage image);

    /// The counters of the newest Render() or ReadBack().
    const VulkanFrameCounters& counters() const { return _counters; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _ready = false;
    std::string _error;
    VulkanFrameCounters _counters;
};

}  // namespace obl::view
