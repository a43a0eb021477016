/*
 * Builds the fixed Vulkan objects that drawing needs: set layouts, one pipeline layout and the
 * shader modules at construction, render passes and pipelines when first asked for. Pipeline looks
 * in its cache and on a miss gets a matching pass from RenderPass, which hands over to
 * DepthRenderPass when there is a depth format, and then calls MakePipeline. Passes and pipelines
 * share one sample count, fixed in the constructor, because Vulkan requires them to agree. The
 * caches own what they return, so callers get plain handles they must not destroy. Something that
 * could not be made leaves an empty cache slot and is tried again on the next call.
 */
#include "view/vulkan/VulkanPipelines.h"

#include <cstdint>
#include <span>
#include <utility>

#include "view/vulkan/VulkanMemory.h"
#include "view/vulkan/VulkanResult.h"

namespace obl::view {

namespace {

// Shader code built into the program, so no files are read at run time. The 32-bit element type
// also gives the alignment Vulkan asks of shader code.
const std::uint32_t kFullscreenVert[] = {
#include "view/vulkan/fullscreen.vert.inc"
};
const std::uint32_t kSurfaceFrag[] = {
#include "view/vulkan/surface.frag.inc"
};
const std::uint32_t kSolidsFrag[] = {
#include "view/vulkan/solids.frag.inc"
};
const std::uint32_t kQuadVert[] = {
#include "view/vulkan/quad.vert.inc"
};
const std::uint32_t kQuadFrag[] = {
#include "view/vulkan/quad.frag.inc"
};
const std::uint32_t kSpriteVert[] = {
#include "view/vulkan/sprite.vert.inc"
};
const std::uint32_t kSpriteFrag[] = {
#include "view/vulkan/sprite.frag.inc"
};

// The code size is wanted in bytes although the code is passed as 32-bit words, hence size_bytes()
// and not size().
Result<VulkanShaderModule> MakeModule(VkDevice device, std::span<const std::uint32_t> words) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size_bytes();
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (VkResult r = vkCreateShaderModule(device, &info, nullptr, &module); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateShaderModule failed", r));
    }
    return VulkanShaderModule(device, module);
}

// The bindings are read only during the call, so callers may pass locals.
Result<VulkanDescriptorSetLayout> MakeSetLayout(VkDevice device,
                                                std::span<const VkDescriptorSetLayoutBinding> bindings) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateDescriptorSetLayout failed", r));
    }
    return VulkanDescriptorSetLayout(device, layout);
}

/// The colour attachments of both kinds of pass (VkAttachmentDescription or
/// its ...2 form, `blank` giving its sType): the target, stored, in `layout`
/// before and after; and its multisampled stand-in, whose samples live only
/// within the pass and are resolved into the target at its end.
template <class Description>
std::pair<Description, Description> ColourAttachments(Description blank, VkFormat format, VkImageLayout layout,
                                                      VkSampleCountFlagBits samples) {
    // Copying `blank` carries over the sType of the newer structure, which this template cannot
    // set itself because the older one has no such field.
    Description target = blank;
    target.format = format;
    target.samples = VK_SAMPLE_COUNT_1_BIT;
    // Both attachments start with undefined contents; a caller that wants a clear changes loadOp
    // on the one that is drawn to.
    target.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    target.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    target.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    target.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    target.initialLayout = layout;
    // Vulkan does not accept UNDEFINED as a final layout, so a caller that has no layout to keep
    // gets the attachment layout.
    target.finalLayout = layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : layout;
    Description multisampled = target;
    multisampled.samples = samples;
    multisampled.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    multisampled.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    multisampled.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    return {target, multisampled};
}

}  // namespace

// Makes everything that does not depend on a format. A failure leaves the reason in _error and
// _ready false, and the later steps are skipped.
VulkanPipelines::VulkanPipelines(const VulkanContext& ctx, VkSampleCountFlagBits samples) : _ctx(ctx) {
    // Sample counts are single bits, so one AND tells whether the device supports the wanted
    // count. If not, _samples keeps its initial value and drawing goes on with that.
    if ((ctx.properties().limits.framebufferColorSampleCounts & samples) != 0) {
        _samples = samples;
    }
    if (auto made = MakeLayouts(); !made) {
        _error = "cannot make the pipeline layout: " + made.error();
        return;
    }
    if (auto made = MakeShaders(); !made) {
        _error = "cannot load the shaders: " + made.error();
        return;
    }
    _ready = true;
}

// Makes the layout shared by all pipelines here, so sets and push constants bound for one kind
// stay valid when another kind is bound. The first failure ends the method and is passed to the
// constructor.
Result<void> VulkanPipelines::MakeLayouts() {
    VkDevice device = _ctx.device();
    // Agrees with the sets VulkanPictures writes: one combined image and sampler at binding 0. A
    // change to either side needs the other changed too.
    const VkDescriptorSetLayoutBinding picture{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    _pictureSet = OBL_TRY(MakeSetLayout(device, std::span(&picture, 1)));
    // The uniform buffer is dynamic, so its offset is given when the set is bound and one set can
    // serve several blocks of the same buffer. The storage buffer is read by fragment shaders
    // only.
    const VkDescriptorSetLayoutBinding frame[2] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
         nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    _frameSet = OBL_TRY(MakeSetLayout(device, frame));
    // The position in this array is the set number in the shaders: 0 for the picture, 1 for the
    // frame's data.
    const VkDescriptorSetLayout sets[2] = {_pictureSet.get(), _frameSet.get()};
    // One range covers both stages, so a push must name both stage flags. Its size follows
    // QuadConstants, whose layout has to match the block declared in the shaders.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(QuadConstants)};
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 2;
    info.pSetLayouts = sets;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &push;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (VkResult r = vkCreatePipelineLayout(device, &info, nullptr, &layout); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreatePipelineLayout failed", r));
    }
    _layout = VulkanPipelineLayout(device, layout);
    return {};
}

// Loads every module up front, so bad shader code shows at construction and not at the first draw
// of some kind. The modules stay loaded because MakePipeline may need them at any later time.
Result<void> VulkanPipelines::MakeShaders() {
    VkDevice d = _ctx.device();
    _fullscreenVert = OBL_TRY(MakeModule(d, kFullscreenVert));
    _surfaceFrag = OBL_TRY(MakeModule(d, kSurfaceFrag));
    _solidsFrag = OBL_TRY(MakeModule(d, kSolidsFrag));
    _quadVert = OBL_TRY(MakeModule(d, kQuadVert));
    _quadFrag = OBL_TRY(MakeModule(d, kQuadFrag));
    _spriteVert = OBL_TRY(MakeModule(d, kSpriteVert));
    _spriteFrag = OBL_TRY(MakeModule(d, kSpriteFrag));
    return {};
}

// Returns the pass for this combination, making it on first use. `layout` is the one the target is
// in before and after the pass, and `clear` says whether the colour starts from the clear value or
// undefined.
Result<VkRenderPass> VulkanPipelines::RenderPass(VkFormat format, VkImageLayout layout, bool clear, VkFormat depth) {
    if (depth != VK_FORMAT_UNDEFINED) {
        return DepthRenderPass(format, layout, clear, depth);
    }
    // A reference into the cache: the new pass is stored through it at the end, and an early
    // return leaves the slot empty.
    auto& pass = _passes[{format, layout, clear, depth}];
    if (pass) {
        return pass.get();
    }
    // The surface covers every pixel first, so nothing is loaded; a pass
    // without it starts from its clear value.
    const auto [target, multisampled] = ColourAttachments(VkAttachmentDescription{}, format, layout, _samples);
    // With one sample there is nothing to resolve: the target is drawn to directly and the second
    // attachment is left out.
    const bool resolve = _samples != VK_SAMPLE_COUNT_1_BIT;
    VkAttachmentDescription attachments[2] = {resolve ? multisampled : target, target};
    // Attachment 0 is the one drawn to in either case, so the clear belongs there. Clearing the
    // resolve target would be lost work, as the resolve overwrites it.
    if (clear) {
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference resolveRef{1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    subpass.pResolveAttachments = resolve ? &resolveRef : nullptr;
    // Earlier work on the image (the previous frame, a copy out of it, the
    // runtime's use) ends before this pass writes it; uploads of this frame
    // are visible to its fragment shaders.
    VkSubpassDependency in{};
    in.srcSubpass = VK_SUBPASS_EXTERNAL;
    in.dstSubpass = 0;
    in.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    in.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    in.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    in.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
    // Finishes the colour writes before a later copy reads the image or a later pass draws to it.
    VkSubpassDependency out{};
    out.srcSubpass = 0;
    out.dstSubpass = VK_SUBPASS_EXTERNAL;
    out.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    out.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    out.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    out.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    const VkSubpassDependency deps[2] = {in, out};
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    // The array always has two elements; the count hides the second when there is no resolve.
    // Framebuffers for this pass need the same number of views in the same order.
    info.attachmentCount = resolve ? 2 : 1;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    VkRenderPass raw = VK_NULL_HANDLE;
    if (VkResult r = vkCreateRenderPass(_ctx.device(), &info, nullptr, &raw); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateRenderPass failed", r));
    }
    pass = VulkanRenderPass(_ctx.device(), raw);
    return raw;
}

// The counterpart of RenderPass for a depth format, sharing its cache. It uses the second version
// of the render pass structures, since the first has no way to resolve depth.
Result<VkRenderPass> VulkanPipelines::DepthRenderPass(VkFormat format, VkImageLayout layout, bool clear,
                                                      VkFormat depth) {
    auto& pass = _passes[{format, layout, clear, depth}];
    if (pass) {
        return pass.get();
    }
    // Checked for a single sample too, because this method creates its pass through that function
    // in both cases.
    if (!_ctx.createRenderPass2()) {
        return Unexpected(std::string("the device cannot resolve depth (no VK_KHR_depth_stencil_resolve)"));
    }
    const bool resolve = _samples != VK_SAMPLE_COUNT_1_BIT;
    VkAttachmentDescription2 blank{};
    blank.sType = VK_STRUCTURE_TYPE_ATTACHMENT_DESCRIPTION_2;
    const auto [target, multisampled] = ColourAttachments(blank, format, layout, _samples);
    // The depth image's old contents go: every pixel starts at infinity.
    VkAttachmentDescription2 depthTarget = target;
    // The copy from the colour target brings along one sample and a store, so the depth survives
    // the pass; only what differs is set here.
    depthTarget.format = depth;
    depthTarget.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depthTarget.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // When samples are resolved, the resolve fills this image and a clear would be wasted. With
    // one sample this image is drawn to, so it must be cleared.
    depthTarget.loadOp = resolve ? VK_ATTACHMENT_LOAD_OP_DONT_CARE : VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkAttachmentDescription2 depthDrawn = depthTarget;
    depthDrawn.samples = _samples;
    // Depth is cleared whatever `clear` says, since that flag is about colour only. The caller has
    // to supply a depth clear value for every pass made here.
    depthDrawn.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depthDrawn.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // With resolving the order is drawn colour, colour target, drawn depth, depth target.
    // Framebuffer views follow this order and clear values are indexed by it, so at least three
    // values are needed to reach the depth at index 2.
    VkAttachmentDescription2 attachments[4] = {resolve ? multisampled : target, target, depthDrawn, depthTarget};
    if (clear) {
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    // With one sample only two attachments remain, colour at 0 and depth at 1, so a framebuffer
    // takes two views and the depth clear value is the second.
    if (!resolve) {
        attachments[1] = depthTarget;
    }
    const VkAttachmentReference2 colourRef{VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2, nullptr, 0,
                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT};
    const VkAttachmentReference2 colourResolveRef{VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2, nullptr, 1,
                                                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT};
    const VkImageAspectFlags depthAspects = AspectsOf(depth);
    // The index follows the two orders above: 2 with resolving, 1 without.
    const VkAttachmentReference2 depthRef{VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2, nullptr, resolve ? 2u : 1u,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspects};
    const VkAttachmentReference2 depthResolveRef{VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2, nullptr, 3,
                                                 VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspects};
    // One sample's depth, not an average of a near panel's edge and the far sky.
    VkSubpassDescriptionDepthStencilResolve depthResolve{};
    depthResolve.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_DEPTH_STENCIL_RESOLVE;
    depthResolve.depthResolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
    depthResolve.stencilResolveMode = VK_RESOLVE_MODE_NONE;
    depthResolve.pDepthStencilResolveAttachment = &depthResolveRef;
    VkSubpassDescription2 subpass{};
    subpass.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_2;
    // The resolve description is chained only when there are samples to resolve; with one sample
    // attachment 3 does not exist for it to refer to.
    subpass.pNext = resolve ? &depthResolve : nullptr;
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colourRef;
    subpass.pResolveAttachments = resolve ? &colourResolveRef : nullptr;
    subpass.pDepthStencilAttachment = &depthRef;
    // As in the pass without depth, with the depth image's writes besides.
    VkSubpassDependency2 in{};
    in.sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
    in.srcSubpass = VK_SUBPASS_EXTERNAL;
    in.dstSubpass = 0;
    in.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT |
                      VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // Vulkan clears depth in the early fragment tests and may write it in the late ones, so both
    // have to wait for earlier use of the image.
    in.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                      VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    in.srcAccessMask =
        VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    in.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    // The late fragment tests are added so that the stored depth is finished before a copy reads
    // it.
    VkSubpassDependency2 out{};
    out.sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
    out.srcSubpass = 0;
    out.dstSubpass = VK_SUBPASS_EXTERNAL;
    out.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    out.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    out.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    out.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    const VkSubpassDependency2 deps[2] = {in, out};
    VkRenderPassCreateInfo2 info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO_2;
    info.attachmentCount = resolve ? 4 : 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    VkRenderPass raw = VK_NULL_HANDLE;
    // Called through the pointer held by the context, as the function comes from an extension.
    if (VkResult r = _ctx.createRenderPass2()(_ctx.device(), &info, nullptr, &raw); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateRenderPass2KHR failed", r));
    }
    pass = VulkanRenderPass(_ctx.device(), raw);
    return raw;
}

// Returns the pipeline for a kind of drawing into these formats, making it on first use. The first
// draw of a kind therefore pays for its creation.
Result<VkPipeline> VulkanPipelines::Pipeline(VkFormat format, Kind kind, VkFormat depth) {
    // One array for each pair of formats, indexed by kind. Image layout and clearing are not in
    // the key, as Vulkan leaves layouts and load operations out of render pass compatibility.
    auto& set = _pipelines[{format, depth}];
    if (!set[kind]) {
        // Pipelines work with every render pass of the same formats.
        const VkRenderPass pass = OBL_TRY(RenderPass(format, VK_IMAGE_LAYOUT_UNDEFINED, false, depth));
        set[kind] = OBL_TRY(MakePipeline(pass, kind, depth != VK_FORMAT_UNDEFINED));
    }
    return set[kind].get();
}

// Builds one pipeline from the parts that depend on the kind: shaders, vertex input, topology,
// blending and depth writes. The rest is the same for all kinds. `depth` must say whether `pass`
// has a depth attachment.
Result<VulkanPipeline> VulkanPipelines::MakePipeline(VkRenderPass pass, Kind kind, bool depth) {
    // The surface and the solids share the fullscreen vertex shader and differ in their fragment
    // shader.
    VkShaderModule vert = kind == kQuad ? _quadVert.get() : kind == kSprite ? _spriteVert.get() : _fullscreenVert.get();
    VkShaderModule frag = kind == kSurface  ? _surfaceFrag.get()
                          : kind == kSolids ? _solidsFrag.get()
                          : kind == kQuad   ? _quadFrag.get()
                                            : _spriteFrag.get();
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                 nullptr,
                 0,
                 VK_SHADER_STAGE_VERTEX_BIT,
                 vert,
                 "main",
                 nullptr};
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                 nullptr,
                 0,
                 VK_SHADER_STAGE_FRAGMENT_BIT,
                 frag,
                 "main",
                 nullptr};

    // A particle's disc and tone, per instance.
    const VkVertexInputBindingDescription binding{0, 8 * sizeof(float), VK_VERTEX_INPUT_RATE_INSTANCE};
    // Two groups of four floats, at byte 0 and byte 16 of a 32-byte record. The instance buffer
    // has to be filled in exactly this form.
    const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 4 * sizeof(float)}};
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    // The other kinds read no vertex buffer, so their vertex shaders have to work out positions
    // without one.
    if (kind == kSprite) {
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 2;
        input.pVertexAttributeDescriptions = attributes;
    }
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // A strip makes a rectangle from four vertices, where a list would need six.
    assembly.topology =
        kind == kQuad || kind == kSprite ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given; the rectangles themselves are dynamic state.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Both sides are drawn, so a panel seen from behind or mirrored by its transform still shows.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Has to equal the sample count of the pass's drawn attachments, which come from the same
    // field.
    multisample.rasterizationSamples = _samples;
    VkPipelineColorBlendAttachmentState blend{};
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // The surface replaces what is there, while the other kinds blend over it. The colour factor
    // expects fragment shaders to put out colour not yet multiplied by alpha: 0.8 at alpha 0.5
    // over 0.2 gives 0.4 + 0.1 = 0.5.
    if (kind != kSurface) {
        blend.blendEnable = VK_TRUE;
        blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.colorBlendOp = VK_BLEND_OP_ADD;
        // Alpha is added unscaled, so coverage builds up: 0.5 over 0.4 gives 0.5 + 0.4 * 0.5 =
        // 0.7. With the colour's source factor it would come to only 0.45.
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo blending{};
    blending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blending.attachmentCount = 1;
    blending.pAttachments = &blend;
    // Both must be set in the command buffer before drawing; in return a change of the target's
    // size needs no new pipeline.
    const VkDynamicState dynamic[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamics{};
    dynamics.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamics.dynamicStateCount = 2;
    dynamics.pDynamicStates = dynamic;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blending;
    VkPipelineDepthStencilStateCreateInfo depthState{};
    depthState.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Writes need the test on; ALWAYS keeps the drawing order's say.
    depthState.depthTestEnable = VK_TRUE;
    // Sprites leave the stored depth alone, so it remains that of whatever was drawn behind them.
    depthState.depthWriteEnable = kind == kSprite ? VK_FALSE : VK_TRUE;
    depthState.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    // A pass without a depth attachment needs no depth state, so the pointer stays null.
    info.pDepthStencilState = depth ? &depthState : nullptr;
    info.pDynamicState = &dynamics;
    info.layout = _layout.get();
    // Serves as a pattern for formats and sample counts; the pipeline may then be used in any
    // compatible pass.
    info.renderPass = pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (VkResult r = vkCreateGraphicsPipelines(_ctx.device(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
        r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateGraphicsPipelines failed", r));
    }
    return VulkanPipeline(_ctx.device(), pipeline);
}

}  // namespace obl::view
