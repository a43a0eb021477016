#pragma once
// The head view's pipelines and their layouts: set 0 holds a picture (a
// combined image sampler), set 1 the eye's block (dynamic uniform buffer) and
// the volumes (storage buffer); a canvas rectangle's values are push
// constants. Render passes and pipelines are made per target format on first
// use and kept.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "base/Result.h"
#include "view/vulkan/VulkanContext.h"
#include "view/vulkan/VulkanHandle.h"

namespace obl::view {

/// The shaders' push constants for one canvas rectangle (quad.glsl).
struct QuadConstants {
    float origin[4];
    float right[4];
    float up[4];
    float colour[4];
    float fill[4];
};

class VulkanPipelines {
public:
    enum Kind { kSurface, kSolids, kQuad, kSprite, kKinds };

    VulkanPipelines(const VulkanContext& ctx, VkSampleCountFlagBits samples);

    bool ready() const { return _ready; }
    const std::string& error() const { return _error; }
    VkPipelineLayout layout() const { return _layout.get(); }
    VkDescriptorSetLayout pictureSetLayout() const { return _pictureSet.get(); }
    VkDescriptorSetLayout frameSetLayout() const { return _frameSet.get(); }

    /// Samples per pixel: as asked where the device takes them for colour, else 1.
    /// With more than one the pass draws into a multisampled image and
    /// resolves it into the target, so edges are smoothed as the software
    /// renderer smooths them.
    VkSampleCountFlagBits samples() const { return _samples; }
    /// A render pass for targets of `format` that are in `layout` before and
    /// after: attachment 0 is what is drawn into (the multisampled image,
    /// else the target), 1 the target it resolves into. With `clear`,
    /// attachment 0 starts cleared (to its clear value). With a `depth`
    /// format, attachment 2 is the depth drawn into, cleared to 1 (the
    /// multisampled one, resolved from sample 0 into the target's depth
    /// image, 3), else 2 is the target's depth image itself; it needs the
    /// context's createRenderPass2.
    Result<VkRenderPass> RenderPass(VkFormat format, VkImageLayout layout, bool clear = false,
                                    VkFormat depth = VK_FORMAT_UNDEFINED);
    /// The pipeline of `kind` for targets of `format` (and `depth`): with a
    /// depth image, each writes the depth of what it draws (the particles
    /// excepted) and tests none, so the drawing order decides as without.
    Result<VkPipeline> Pipeline(VkFormat format, Kind kind, VkFormat depth = VK_FORMAT_UNDEFINED);

private:
    Result<void> MakeLayouts();
    Result<void> MakeShaders();
    Result<VulkanPipeline> MakePipeline(VkRenderPass pass, Kind kind, bool depth);
    Result<VkRenderPass> DepthRenderPass(VkFormat format, VkImageLayout layout, bool clear, VkFormat depth);

    const VulkanContext& _ctx;
    VkSampleCountFlagBits _samples = VK_SAMPLE_COUNT_1_BIT;
    bool _ready = false;
    std::string _error;
    VulkanDescriptorSetLayout _pictureSet;
    VulkanDescriptorSetLayout _frameSet;
    VulkanPipelineLayout _layout;
    VulkanShaderModule _fullscreenVert, _surfaceFrag, _solidsFrag, _quadVert, _quadFrag, _spriteVert, _spriteFrag;
    std::map<std::tuple<VkFormat, VkImageLayout, bool, VkFormat>, VulkanRenderPass> _passes;
    std::map<std::pair<VkFormat, VkFormat>, std::array<VulkanPipeline, kKinds>> _pipelines;
};

}  // namespace obl::view
