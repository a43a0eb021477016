/*
 * Draws a head view into one Vulkan image per eye, and can copy a single eye's picture back to the
 * CPU. Record() takes the next of two slots, waits for the frame that slot held, resolves pictures
 * and texts, and writes volumes, eye blocks and particles into one host buffer. RecordEye() then
 * draws surface, solids, quads and particles in one render pass per target, and Submit() queues
 * the result. A slot's pending flag tells Wait(), Idle() and Finish() whether its fence is worth
 * asking. Framebuffers are cached by image handle, so Forget() must come before such an image is
 * destroyed.
 */
#include "view/vulkan/VulkanHeadViewRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "view/vulkan/VulkanMemory.h"
#include "view/vulkan/VulkanPictures.h"
#include "view/vulkan/VulkanPipelines.h"
#include "view/vulkan/VulkanResult.h"

namespace obl::view {

namespace {

// Frames in flight: the CPU records one while the GPU draws the other.
constexpr std::size_t kSlots = 2;
constexpr float kNear = VulkanHeadViewRenderer::kNearPlane;

// The shaders' blocks (common.glsl, solids.frag, sprite.vert), std140/std430.
struct ViewBlock {
    // Members are whole groups of four floats, so C++ adds no padding that would differ from
    // std140; 56 floats make 224 bytes. Spare fourth floats carry single values: the number of
    // solids in eye, then the left, up and right tangents in right, up and forward. extent holds
    // width, height, the down tangent and the surface mode.
    float eye[4];
    float right[4];
    float up[4];
    float forward[4];
    float extent[4];
    float tint[4];
    float surfaceTurn[4];
    float worldToClip[16];
    float planes[4];
    float planeSize[4];
    float clip[4];
};
// 64 bytes, and the array in the storage buffer is packed at that stride, so a new member has to
// keep the size a multiple of 16.
struct VolumeBlock {
    float centre[4];
    float size[4];
    float inverseTurn[4];
    float colour[4];
};
// 32 bytes per particle, read as vertex buffer data. disc holds the centre in pixels, the radius
// in pixels and the opacity; tone holds the colour.
struct SpriteBlock {
    float disc[4];
    float tone[4];
};

void Put(float* out, Vec3 v, float w) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}

// Rounds v up to a multiple of a by integer division, so a need not be a power of two but must not
// be 0. Align(100, 64) is 163 / 64 * 64 = 128.
VkDeviceSize Align(VkDeviceSize v, VkDeviceSize a) { return (v + a - 1) / a * a; }

// The eye's frame and the tangents of its four angles.
struct Frustum {
    Vec3 eye, right, up, forward;
    float tl, tr, tu, td;
    float width, height;

    // The tangents are signed. The formulas below divide by tr - tl and tu - td, so the right
    // angle must exceed the left one and the up angle the down one.
    Frustum(const EyeView& e, VkExtent2D extent)
        : eye(e.position)
        , right(e.orientation * Vec3::Right())
        , up(e.orientation * Vec3::Up())
        , forward(e.orientation * Vec3::Forward())
        , tl(std::tan(e.fov.angleLeft))
        , tr(std::tan(e.fov.angleRight))
        , tu(std::tan(e.fov.angleUp))
        , td(std::tan(e.fov.angleDown))
        , width(static_cast<float>(extent.width))
        , height(static_cast<float>(extent.height)) {}

    // Pixels per unit of tangent, measured across the width: tangents of -1 and 1 over 1000 pixels
    // give 500.
    float focal() const { return width / (tr - tl); }

    // World to clip space without a far plane; rows of the matrix, stored by column.
    void WorldToClip(float* m) const {
        // For a point with tangent t to the right, x / w becomes (2t - tl - tr) / (tr - tl): -1 at
        // the left edge and 1 at the right, also when the two angles differ. The second row has
        // its sign turned, because Vulkan's clip space has y pointing down: the up tangent lands
        // on -1.
        const Vec3 a = (right * 2.0f - forward * (tl + tr)) * (1.0f / (tr - tl));
        const Vec3 b = (forward * (tu + td) - up * 2.0f) * (1.0f / (tu - td));
        const Vec3 rows[4] = {a, b, forward, forward};
        // With d the distance along forward, z is d - kNear and w is d, so depth is 1 - kNear / d.
        // That is 0 on the near plane, 0.5 at twice its distance, and approaches 1 without
        // reaching it.
        const float offsets[4] = {-Dot(a, eye), -Dot(b, eye), -Dot(forward, eye) - kNear, -Dot(forward, eye)};
        for (int row = 0; row < 4; ++row) {
            m[0 * 4 + row] = rows[row].x;
            m[1 * 4 + row] = rows[row].y;
            m[2 * 4 + row] = rows[row].z;
            m[3 * 4 + row] = offsets[row];
        }
    }
};

ViewBlock MakeViewBlock(const HeadView& view, const Frustum& f, VulkanScenePart part) {
    ViewBlock b{};
    Put(b.eye, f.eye, static_cast<float>(view.solids.size()));
    Put(b.right, f.right, f.tl);
    Put(b.up, f.up, f.tu);
    Put(b.forward, f.forward, f.tr);
    b.extent[0] = f.width;
    b.extent[1] = f.height;
    b.extent[2] = f.td;
    // surface.frag: 0 the empty sky, 1 the picture around the eye, 2 the picture laid out flat.
    b.extent[3] = !view.surface ? 0.0f : part == VulkanScenePart::kSurfaceUnrolled ? 2.0f : 1.0f;
    b.tint[0] = view.tint.r;
    b.tint[1] = view.tint.g;
    b.tint[2] = view.tint.b;
    b.tint[3] = 1.0f;
    // The inverse takes a world direction back into the frame of the unturned surface.
    const Quat turn = view.surfaceRotation.Normalized().Inverse();
    b.surfaceTurn[0] = turn.x;
    b.surfaceTurn[1] = turn.y;
    b.surfaceTurn[2] = turn.z;
    b.surfaceTurn[3] = turn.w;
    f.WorldToClip(b.worldToClip);
    b.clip[0] = kNear;
    // Without a surface made of planes these fields keep the zeros of b{}, and planes[0] at 0
    // marks that case. The raw pointer is used within this call alone, while the view holds the
    // picture.
    if (const PlanePicture* planes = view.surface ? view.surface->planes.get() : nullptr) {
        b.planes[0] = 1.0f;
        b.planes[1] = static_cast<float>(planes->bitDepth);
        b.planes[2] = planes->matrix == PlanePicture::Matrix::Bt709 ? 1.0f : 0.0f;
        b.planes[3] = planes->fullRange ? 1.0f : 0.0f;
        b.planeSize[0] = static_cast<float>(planes->width);
        b.planeSize[1] = static_cast<float>(planes->height);
        b.planeSize[2] = static_cast<float>(planes->chromaWidth());
        b.planeSize[3] = static_cast<float>(planes->chromaHeight());
    }
    return b;
}

VolumeBlock MakeVolume(const Solid& s) {
    VolumeBlock v{};
    // The flag in centre's fourth float is 1 for a sphere and 0 for other kinds. Half extents and
    // radius are both sent whatever the kind.
    const bool ball = s.shape.kind == ColliderShape::Kind::Sphere;
    Put(v.centre, s.shape.center, ball ? 1.0f : 0.0f);
    Put(v.size, s.shape.halfExtents, s.shape.radius);
    const Quat inv = s.shape.rotation.Inverse();
    v.inverseTurn[0] = inv.x;
    v.inverseTurn[1] = inv.y;
    v.inverseTurn[2] = inv.z;
    v.inverseTurn[3] = inv.w;
    v.colour[0] = s.color.r;
    v.colour[1] = s.color.g;
    v.colour[2] = s.color.b;
    v.colour[3] = s.color.a;
    return v;
}

// As the software renderer places a particle: its centre projected, at least
// a pixel and a half across.
std::optional<SpriteBlock> MakeSprite(const Sprite& s, const Frustum& f) {
    const Vec3 d = s.position - f.eye;
    const float z = Dot(d, f.forward);
    // A centre at or behind the eye has no projection, and the divisions by z below would blow up
    // or mirror it. The caller skips such particles.
    if (z <= 1e-4f) {
        return std::nullopt;
    }
    SpriteBlock b{};
    // Maps the tangent range to pixels: the left tangent gives 0 and the right one the full width.
    // The next line does the same from the top down, so the up tangent gives row 0.
    b.disc[0] = (Dot(d, f.right) / z - f.tl) / (f.tr - f.tl) * f.width;
    b.disc[1] = (f.tu - Dot(d, f.up) / z) / (f.tu - f.td) * f.height;
    // disc[2] is a radius, hence the halved size. A particle of 0.02 with a focal of 500 gets 2.5
    // pixels at distance 2, but at distance 10 it would get 0.5 and is held at 0.75.
    b.disc[2] = std::max(0.75f, s.size * 0.5f * f.focal() / z);
    b.disc[3] = Clamp01(s.color.a);
    b.tone[0] = Clamp01(s.color.r);
    b.tone[1] = Clamp01(s.color.g);
    b.tone[2] = Clamp01(s.color.b);
    b.tone[3] = 1.0f;
    return b;
}

// A canvas rectangle ready to draw: where it lies and what picture it shows.
struct PreparedQuad {
    QuadConstants constants{};
    VkDescriptorSet picture = VK_NULL_HANDLE;
};

// The codes start at 1, and PrepareQuads() writes them for quads with a fill alone. The radial
// methods share code 3 and are told apart by the fill's other values, such as its origin.
float FillMethodCode(Image::FillMethod m) {
    switch (m) {
        case Image::FillMethod::Horizontal:
            return 1.0f;
        case Image::FillMethod::Vertical:
            return 2.0f;
        default:
            return 3.0f;
    }
}

}  // namespace

struct VulkanHeadViewRenderer::Impl {
    // What one frame in flight needs for itself, so that recording a frame does not overwrite data
    // the GPU still reads for the other. cmd and frameSet are plain handles that are freed with
    // their pools. pending is true from a successful submit until the fence has been seen
    // signalled, and frame is the number of the frame last recorded here.
    struct Slot {
        VulkanCommandPool pool;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        VulkanFence fence;
        std::uint64_t frame = 0;
        bool pending = false;
        std::optional<HostBuffer> data;
        VkDescriptorSet frameSet = VK_NULL_HANDLE;
        VulkanStaging staging;
    };
    // A reference: the context must outlive the renderer, whose objects are destroyed through its
    // device.
    VulkanContext& ctx;
    VulkanPipelines pipelines;
    // The surface laid out flat has no edges to smooth: one sample. Its sets'
    // layouts are defined as the others', so the same sets bind to both.
    VulkanPipelines flat;
    // Declared after pipelines because the constructor hands it a set layout from there, and
    // members are initialised in the order of declaration.
    VulkanPictures pictures;
    VulkanDescriptorPool framePool;
    std::array<Slot, kSlots> slots;
    std::uint64_t frame = 0;
    struct Attachment {
        VulkanImageView view;
        VulkanImageView depth;
        VulkanFramebuffer framebuffer;
    };
    // Keyed by colour image, array layer, colour format, depth image and sample count. The extent
    // is not in the key, so an image has to come with the same extent each time. Forget() relies
    // on the images being the first and fourth elements.
    std::map<std::tuple<VkImage, std::uint32_t, VkFormat, VkImage, VkSampleCountFlagBits>, Attachment> attachments;
    // What the eyes draw into before the resolve, one per size and format:
    // the passes one after another on the queue share it.
    std::map<std::tuple<std::uint32_t, std::uint32_t, VkFormat>, DeviceImage> multisampled;
    std::optional<DeviceImage> owned;
    std::optional<HostBuffer> readback;

    Impl(VulkanContext& c, VkSampleCountFlagBits samples)
        : ctx(c), pipelines(c, samples), flat(c, VK_SAMPLE_COUNT_1_BIT), pictures(c, pipelines.pictureSetLayout()) {}

    std::string MakeSlots();
    VkResult Wait(Slot& slot);
    Result<VkFramebuffer> FramebufferFor(const VulkanTarget& target, VkRenderPass pass, VulkanPipelines& with);
    /// What drawing into `target` needs, made on first use for its format.
    struct Passes {
        VkRenderPass pass;
        VkFramebuffer framebuffer;
        VkPipeline surface, solids, quad, sprite;
    };
    /// With `clear`, the pass starts from its clear value (transparent black).
    Result<Passes> PassesFor(const VulkanTarget& target, bool clear, VulkanPipelines& with);
    /// The multisampled image of the target's size in `format` (its colour or depth one).
    Result<VkImageView> MultisampledFor(const VulkanTarget& target, VkFormat format);
    bool EnsureData(Slot& slot, VkDeviceSize bytes, VkDeviceSize volumeBytes);
    // What the eyes of one frame share while they are recorded.
    struct Recording {
        Slot& slot;
        VulkanFrameCounters& counters;
        VkDescriptorSet surface;
        VkDescriptorSet blank;
        const std::vector<PreparedQuad>& quads;
        VkDeviceSize viewsAt, viewStride, spritesAt, spriteStride;
        // Kept from one eye to the next: a bound pipeline outlasts a render pass within the same
        // command buffer, so the second eye need not bind the same one again.
        VkPipeline bound = VK_NULL_HANDLE;

        void Use(VkPipeline p) {
            if (p != bound) {
                vkCmdBindPipeline(slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
                bound = p;
                ++counters.pipelineSwitches;
            }
        }
        void Draw(std::uint32_t vertices, std::uint32_t instances) {
            vkCmdDraw(slot.cmd, vertices, instances, 0, 0);
            ++counters.drawCalls;
        }
    };
    std::string RecordEye(Recording& rec, const HeadView& view, const EyeView& eye, const VulkanTarget& target,
                          std::size_t e, VulkanScenePart part);
    void DrawQuads(Recording& rec, VkPipeline pipeline);
    void RecordCopyOut(Slot& slot, const VulkanTarget& target);
    std::string Submit(Slot& slot, std::string error);
    std::vector<PreparedQuad> PrepareQuads(const HeadView& view, const Frustum& first, Slot& slot);
    std::string Record(const HeadView& view, std::span<const EyeView> eyes, std::span<const VulkanTarget> targets,
                       bool readBack, VulkanFrameCounters& counters, VulkanScenePart part);
};

std::string VulkanHeadViewRenderer::Impl::MakeSlots() {
    VkDevice device = ctx.device();
    // Room for exactly one set per slot, each with one dynamic uniform buffer and one storage
    // buffer. Another binding in the frame set needs another entry here.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kSlots},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSlots}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = kSlots;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool); r != VK_SUCCESS) {
        return VulkanFailure("cannot make the frame descriptor pool", r);
    }
    framePool = VulkanDescriptorPool(device, pool);
    for (Slot& slot : slots) {
        VkCommandPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        info.queueFamilyIndex = ctx.queueFamily();
        VkCommandPool commands = VK_NULL_HANDLE;
        if (VkResult r = vkCreateCommandPool(device, &info, nullptr, &commands); r != VK_SUCCESS) {
            return VulkanFailure("cannot make a command pool", r);
        }
        // Each handle goes into its owner right after creation, so that the early returns below do
        // not leak it.
        slot.pool = VulkanCommandPool(device, commands);
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = commands;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        // The fence starts out unsignalled. Waiting on it before a first submit would not end,
        // which is why a slot starts with pending false.
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VkFence fence = VK_NULL_HANDLE;
        if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &slot.cmd); r != VK_SUCCESS) {
            return VulkanFailure("cannot make a command buffer", r);
        }
        if (VkResult r = vkCreateFence(device, &fenceInfo, nullptr, &fence); r != VK_SUCCESS) {
            return VulkanFailure("cannot make a frame's fence", r);
        }
        slot.fence = VulkanFence(device, fence);
        const VkDescriptorSetLayout layout = pipelines.frameSetLayout();
        VkDescriptorSetAllocateInfo setAlloc{};
        setAlloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setAlloc.descriptorPool = pool;
        setAlloc.descriptorSetCount = 1;
        setAlloc.pSetLayouts = &layout;
        if (VkResult r = vkAllocateDescriptorSets(device, &setAlloc, &slot.frameSet); r != VK_SUCCESS) {
            return VulkanFailure("cannot make a frame descriptor set", r);
        }
    }
    return {};
}

// Returns at once for a slot with nothing submitted. Otherwise it blocks without a time limit, and
// pending is cleared after success alone, so a failed wait leaves the slot marked as in use.
VkResult VulkanHeadViewRenderer::Impl::Wait(Slot& slot) {
    if (!slot.pending) {
        return VK_SUCCESS;
    }
    VkFence fence = slot.fence.get();
    if (VkResult r = vkWaitForFences(ctx.device(), 1, &fence, VK_TRUE, UINT64_MAX); r != VK_SUCCESS) {
        return r;
    }
    slot.pending = false;
    return VK_SUCCESS;
}

Result<VkFramebuffer> VulkanHeadViewRenderer::Impl::FramebufferFor(const VulkanTarget& target, VkRenderPass pass,
                                                                   VulkanPipelines& with) {
    // Creates an empty entry on first use. If a step below fails, the entry stays without a
    // framebuffer and the next call tries again. The reference remains good meanwhile, since
    // inserting into a std::map does not move its other elements.
    auto& a = attachments[{target.image, target.arrayLayer, target.format, target.depth, with.samples()}];
    if (!a.framebuffer) {
        a.view = OBL_TRY(MakeView(ctx, target.image, target.format, target.arrayLayer));
        const bool resolve = with.samples() != VK_SAMPLE_COUNT_1_BIT;
        const VkImageView drawn = resolve ? OBL_TRY(MultisampledFor(target, target.format)) : a.view.get();
        // The order must match the attachments of the render pass. With resolve and depth it is
        // multisampled colour, target colour, multisampled depth, target depth; with one sample it
        // is the target's colour and then its depth.
        std::vector<VkImageView> views{drawn};
        if (resolve) {
            views.push_back(a.view.get());
        }
        if (target.depth != VK_NULL_HANDLE) {
            a.depth = OBL_TRY(MakeView(ctx, target.depth, target.depthFormat, 0));
            if (resolve) {
                views.push_back(OBL_TRY(MultisampledFor(target, target.depthFormat)));
            }
            views.push_back(a.depth.get());
        }
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = pass;
        info.attachmentCount = static_cast<std::uint32_t>(views.size());
        info.pAttachments = views.data();
        info.width = target.extent.width;
        info.height = target.extent.height;
        info.layers = 1;
        VkFramebuffer fb = VK_NULL_HANDLE;
        if (VkResult r = vkCreateFramebuffer(ctx.device(), &info, nullptr, &fb); r != VK_SUCCESS) {
            return Unexpected(VulkanFailure("vkCreateFramebuffer failed", r));
        }
        a.framebuffer = VulkanFramebuffer(ctx.device(), fb);
    }
    return a.framebuffer.get();
}

auto VulkanHeadViewRenderer::Impl::PassesFor(const VulkanTarget& target, bool clear, VulkanPipelines& with)
    -> Result<Passes> {
    Passes p{};
    // A framebuffer serves every pass that differs from its own in what it loads only.
    const VkFormat depth = target.depth != VK_NULL_HANDLE ? target.depthFormat : VK_FORMAT_UNDEFINED;
    // Both variants of clear end up at the same cached framebuffer, whichever pass it was first
    // made with. Each part below is fetched from `with`, so pass, framebuffer and pipelines agree
    // on the sample count.
    p.pass = OBL_TRY(with.RenderPass(target.format, target.layout, clear, depth));
    p.framebuffer = OBL_TRY(FramebufferFor(target, p.pass, with));
    p.surface = OBL_TRY(with.Pipeline(target.format, VulkanPipelines::kSurface, depth));
    p.solids = OBL_TRY(with.Pipeline(target.format, VulkanPipelines::kSolids, depth));
    p.quad = OBL_TRY(with.Pipeline(target.format, VulkanPipelines::kQuad, depth));
    p.sprite = OBL_TRY(with.Pipeline(target.format, VulkanPipelines::kSprite, depth));
    return p;
}

Result<VkImageView> VulkanHeadViewRenderer::Impl::MultisampledFor(const VulkanTarget& target, VkFormat format) {
    const auto key = std::tuple{target.extent.width, target.extent.height, format};
    if (auto found = multisampled.find(key); found != multisampled.end()) {
        return found->second.view.get();
    }
    // A format with a colour aspect becomes a colour attachment; other formats are taken for
    // depth. The transient flag added below restricts the image to attachment use, which suits
    // samples that are not needed once resolved.
    const VkImageUsageFlags usage = AspectsOf(format) == VK_IMAGE_ASPECT_COLOR_BIT
                                        ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT
                                        : VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // Takes the sample count of pipelines rather than of the caller's set. That fits, because
    // FramebufferFor() comes here for multisampled sets alone and flat has one sample.
    DeviceImage image = OBL_TRY(
        MakeImage(ctx, target.extent, format, usage | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, pipelines.samples()));
    return multisampled.emplace(key, std::move(image)).first->second.view.get();
}

// Call it after Wait() and before the slot's set is bound: a buffer the GPU still reads must not
// be replaced, and a descriptor set must not be updated while in use or after being bound in the
// command buffer being recorded.
bool VulkanHeadViewRenderer::Impl::EnsureData(Slot& slot, VkDeviceSize bytes, VkDeviceSize volumeBytes) {
    if (!slot.data || slot.data->size < bytes) {
        // Doubling keeps a slowly growing scene from reallocating every frame. A need of 40,000
        // bytes allocates 80,000, and anything under 32 KiB gets the 64 KiB minimum.
        auto data = MakeHostBuffer(ctx, std::max<VkDeviceSize>(bytes * 2, 64 * 1024),
                                   VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        if (!data) {
            slot.data.reset();
            return false;
        }
        slot.data = std::move(*data);
    }
    // Covers a single eye's block. The dynamic offset given at bind time moves this window to the
    // eye being drawn, so one set serves all eyes.
    const VkDescriptorBufferInfo uniform{slot.data->buffer.get(), 0, sizeof(ViewBlock)};
    const VkDescriptorBufferInfo storage{slot.data->buffer.get(), 0, volumeBytes};
    VkWriteDescriptorSet writes[2]{};
    writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[0].dstSet = slot.frameSet;
    writes[0].dstBinding = 0;
    writes[0].descriptorCount = 1;
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &uniform;
    writes[1] = writes[0];
    writes[1].dstBinding = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[1].pBufferInfo = &storage;
    vkUpdateDescriptorSets(ctx.device(), 2, writes, 0, nullptr);
    return true;
}

// Runs once per frame, before a render pass begins, because resolving a picture can record copies,
// which Vulkan does not allow inside a pass. The list keeps the view's order and is shared by all
// eyes.
std::vector<PreparedQuad> VulkanHeadViewRenderer::Impl::PrepareQuads(const HeadView& view, const Frustum& first,
                                                                     Slot& slot) {
    std::vector<PreparedQuad> out;
    out.reserve(view.quads.size());
    for (const Quad& q : view.quads) {
        Vec3 origin = q.origin, right = q.right, up = q.up;
        std::shared_ptr<const Pixels> picture = q.picture;
        if (q.text) {
            // Texts are drawn at the first eye's scale; the second eye sees them from almost the same place.
            const auto* text = pictures.TextOf(q, TextRasterizer::ScaleFor(q, first.eye, first.forward, first.focal()));
            if (!text) {
                // A text that yields nothing to draw drops out here, before it costs a draw call.
                continue;
            }
            // Place() is handed an empty picture along with the text's bounds, which saves copying
            // its pixels.
            const TextRasterizer::Placement placed =
                TextRasterizer::Place(q, TextRasterizer::Raster{Pixels{}, text->min, text->max});
            origin = placed.origin;
            right = placed.right;
            up = placed.up;
            picture = text->pixels;
        }
        // A quad without width or height covers nothing, so it is dropped before its picture is
        // resolved.
        if (right.SqrMagnitude() <= 0 || up.SqrMagnitude() <= 0) {
            continue;
        }
        PreparedQuad p;
        if (picture) {
            p.picture = pictures.Resolve(picture, VulkanPictures::Use::kPicture, slot.staging, slot.cmd);
            // A picture that could not be resolved removes its quad for this frame. A quad that
            // has no picture at all goes on, with a null set that DrawQuads() replaces by the
            // blank one.
            if (p.picture == VK_NULL_HANDLE) {
                continue;
            }
        }
        // The fourth float tells the two kinds apart: 1 for a quad with a picture, 0 for plain
        // colour.
        Put(p.constants.origin, origin, picture ? 1.0f : 0.0f);
        Put(p.constants.right, right, 0.0f);
        Put(p.constants.up, up, 0.0f);
        p.constants.colour[0] = q.color.r;
        p.constants.colour[1] = q.color.g;
        p.constants.colour[2] = q.color.b;
        p.constants.colour[3] = q.color.a;
        if (q.fill) {
            p.constants.fill[0] = FillMethodCode(q.fill->method);
            p.constants.fill[1] = q.fill->amount;
            p.constants.fill[2] = q.fill->clockwise ? 1.0f : 0.0f;
            p.constants.fill[3] = static_cast<float>(q.fill->origin);
        }
        out.push_back(p);
    }
    return out;
}

std::string VulkanHeadViewRenderer::Impl::RecordEye(Recording& rec, const HeadView& view, const EyeView& eye,
                                                    const VulkanTarget& target, std::size_t e, VulkanScenePart part) {
    Slot& slot = rec.slot;
    auto* data = static_cast<std::uint8_t*>(slot.data->mapped);
    const Frustum f(eye, target.extent);
    const ViewBlock block = MakeViewBlock(view, f, part);
    // Block e lies at viewsAt + viewStride * e, the same sum as the dynamic offset bound below.
    // The two must stay equal, or an eye would be drawn with another's view.
    std::memcpy(data + rec.viewsAt + rec.viewStride * e, &block, sizeof block);
    std::uint32_t spriteCount = 0;
    for (const Sprite& s : view.sprites) {
        // Particles behind the eye leave no gap: the kept ones are packed from the start of this
        // eye's range, and spriteCount becomes the instance count. It cannot exceed the number the
        // range was sized for.
        if (auto b = MakeSprite(s, f)) {
            std::memcpy(data + rec.spritesAt + rec.spriteStride * e + spriteCount * sizeof(SpriteBlock), &*b,
                        sizeof *b);
            ++spriteCount;
        }
    }
    const bool above = part == VulkanScenePart::kAboveSurface;
    // Fetched before the render pass begins, so that a failure here leaves no pass open when
    // Submit() ends the command buffer. Only the part above the surface asks for a cleared target;
    // in the others the surface draw comes first.
    const Result<Passes> passes =
        PassesFor(target, above, part == VulkanScenePart::kSurfaceUnrolled ? flat : pipelines);
    if (!passes) {
        return "cannot draw into the target's format: " + passes.error();
    }
    // Bound by position, and the four pipelines have the same type: reordering the members of
    // Passes would swap them without a compiler error.
    const auto [pass, fb, surfacePipe, solidsPipe, quadPipe, spritePipe] = *passes;
    VkRenderPassBeginInfo rp{};
    rp.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rp.renderPass = pass;
    rp.framebuffer = fb;
    rp.renderArea = {{0, 0}, target.extent};
    // Without the surface, what nothing covers stays transparent for the
    // layer below; depth starts at infinity.
    VkClearValue clears[4]{};
    // The depth attachment to clear is number 1 with one sample and number 2 when resolving, where
    // number 1 is the resolved colour. Setting both serves either case, as values for attachments
    // that are not cleared are ignored.
    clears[1].depthStencil.depth = 1.0f;
    clears[2].depthStencil.depth = 1.0f;
    const bool depth = target.depth != VK_NULL_HANDLE;
    // With depth there are values for the largest layout of four attachments. Without it, the
    // colour needs one just when the pass clears.
    rp.clearValueCount = depth ? 4 : above ? 1 : 0;
    rp.pClearValues = clears;
    vkCmdBeginRenderPass(slot.cmd, &rp, VK_SUBPASS_CONTENTS_INLINE);
    ++rec.counters.renderPasses;
    const VkViewport viewport{0, 0, f.width, f.height, 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, target.extent};
    vkCmdSetViewport(slot.cmd, 0, 1, &viewport);
    vkCmdSetScissor(slot.cmd, 0, 1, &scissor);
    const auto dynamicOffset = static_cast<std::uint32_t>(rec.viewsAt + rec.viewStride * e);
    // Set 0 is the picture and set 1 the frame data. DrawQuads() replaces set 0 alone, so the
    // eye's offset stays bound for the draws that follow.
    const VkDescriptorSet sets[2] = {rec.surface, slot.frameSet};
    // Without the surface the solids' pipeline is bound here already, and Use() then finds it in
    // place when there are solids.
    rec.Use(above ? solidsPipe : surfacePipe);
    vkCmdBindDescriptorSets(slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.layout(), 0, 2, sets, 1,
                            &dynamicOffset);
    if (!above) {
        rec.Draw(3, 1);
    }
    if (part == VulkanScenePart::kSurfaceUnrolled) {
        vkCmdEndRenderPass(slot.cmd);
        return {};
    }
    if (!view.solids.empty()) {
        rec.Use(solidsPipe);
        rec.Draw(3, 1);
    }
    DrawQuads(rec, quadPipe);
    if (spriteCount > 0) {
        rec.Use(spritePipe);
        const VkBuffer buffer = slot.data->buffer.get();
        const VkDeviceSize offset = rec.spritesAt + rec.spriteStride * e;
        // The offset starts this eye's range, so instance 0 is its first visible particle. Each
        // instance is drawn with four vertices.
        vkCmdBindVertexBuffers(slot.cmd, 0, 1, &buffer, &offset);
        rec.Draw(4, spriteCount);
    }
    vkCmdEndRenderPass(slot.cmd);
    return {};
}

void VulkanHeadViewRenderer::Impl::DrawQuads(Recording& rec, VkPipeline pipeline) {
    // RecordEye() has just bound this set, so a quad that wants the same one needs no new binding.
    // Runs of quads with one picture bind it once, which works without sorting and keeps the
    // drawing order.
    VkDescriptorSet picture = rec.surface;
    for (const PreparedQuad& q : rec.quads) {
        // Inside the loop, so an empty list does not switch pipelines.
        rec.Use(pipeline);
        const VkDescriptorSet wanted = q.picture ? q.picture : rec.blank;
        if (wanted != picture) {
            vkCmdBindDescriptorSets(rec.slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines.layout(), 0, 1, &wanted, 0,
                                    nullptr);
            picture = wanted;
        }
        vkCmdPushConstants(rec.slot.cmd, pipelines.layout(), VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                           0, sizeof(QuadConstants), &q.constants);
        rec.Draw(4, 1);
    }
}

// Must be recorded after the render pass has ended. It expects the pass to leave the image in the
// colour attachment layout, and it copies array layer 0 of mip level 0.
void VulkanHeadViewRenderer::Impl::RecordCopyOut(Slot& slot, const VulkanTarget& target) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(slot.cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    // Row length and image height stay 0, which means rows without padding. ReadBack() depends on
    // that when it takes width * height * 4 bytes in one piece.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {target.extent.width, target.extent.height, 1};
    vkCmdCopyImageToBuffer(slot.cmd, target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer.get(), 1,
                           &copy);
    // Makes the copied bytes visible to reads by the CPU; waiting for the fence alone does not do
    // so.
    VkBufferMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    host.srcQueueFamilyIndex = host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    host.buffer = readback->buffer.get();
    host.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(slot.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &host,
                         0, nullptr);
}

std::string VulkanHeadViewRenderer::Impl::Record(const HeadView& view, std::span<const EyeView> eyes,
                                                 std::span<const VulkanTarget> targets, bool readBack,
                                                 VulkanFrameCounters& counters, VulkanScenePart part) {
    // The count is taken before it is raised: frame 1 uses slot 0, frame 2 slot 1, and frame 3
    // slot 0 again, after waiting for frame 1.
    Slot& slot = slots[frame % kSlots];
    if (VkResult r = Wait(slot); r != VK_SUCCESS) {
        return VulkanFailure("waiting for an earlier frame failed", r);
    }
    // The number this slot held before, 0 on first use. The wait above has shown that frame to be
    // finished, which tells the pictures how far the GPU has come.
    const std::uint64_t completed = slot.frame;
    slot.frame = ++frame;
    pictures.BeginFrame(frame, completed);
    // The ring: keep the frame's largest staging buffer for the next time round.
    if (slot.staging.buffers.size() > 1) {
        // Sorted by size, all but the last buffer go: of 1, 4 and 2 MiB the 4 MiB one remains. The
        // wait must come first, since the GPU may have been copying from them.
        std::sort(slot.staging.buffers.begin(), slot.staging.buffers.end(),
                  [](const HostBuffer& a, const HostBuffer& b) { return a.size < b.size; });
        slot.staging.buffers.erase(slot.staging.buffers.begin(), slot.staging.buffers.end() - 1);
    }
    slot.staging.used = 0;
    slot.staging.lent.clear();
    VkFence fence = slot.fence.get();
    // A fence has to be unsignalled when it is submitted, and it may be reset only when no
    // submission still uses it.
    vkResetFences(ctx.device(), 1, &fence);
    // Resets the whole pool, as it was made without the flag that allows resetting single command
    // buffers.
    vkResetCommandPool(ctx.device(), slot.pool.get(), 0);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.cmd, &begin);

    const bool withSurface = part != VulkanScenePart::kAboveSurface;
    // Both branches give a set for the first binding, so set 0 is filled also when there is no
    // surface or this part leaves it out.
    const VkDescriptorSet surface =
        view.surface && withSurface
            ? pictures.Resolve(view.surface, VulkanPictures::Use::kSurface, slot.staging, slot.cmd)
            : pictures.Blank(slot.staging, slot.cmd);
    const VkDescriptorSet blank = pictures.Blank(slot.staging, slot.cmd);
    const std::vector<PreparedQuad> quads = part == VulkanScenePart::kSurfaceUnrolled
                                                ? std::vector<PreparedQuad>{}
                                                : PrepareQuads(view, Frustum(eyes[0], targets[0].extent), slot);

    // Frame data: the volumes, then one block per eye, then each eye's particles.
    const VkDeviceSize uniformAlign =
        std::max<VkDeviceSize>(16, ctx.properties().limits.minUniformBufferOffsetAlignment);
    // Counts at least one volume, because a descriptor's range must not be 0. The shader learns
    // the true number from the eye block.
    const VkDeviceSize volumeBytes = std::max<std::size_t>(1, view.solids.size()) * sizeof(VolumeBlock);
    // An example with an alignment of 256: 3 solids take 192 bytes, so views start at 256 with a
    // stride of 256; for two eyes the particles start at 768, and 10 particles take 320 bytes per
    // eye, 1408 bytes in total.
    const VkDeviceSize viewsAt = Align(volumeBytes, uniformAlign);
    const VkDeviceSize viewStride = Align(sizeof(ViewBlock), uniformAlign);
    const VkDeviceSize spritesAt = viewsAt + viewStride * eyes.size();
    const VkDeviceSize spriteStride = std::max<std::size_t>(1, view.sprites.size()) * sizeof(SpriteBlock);
    if (!EnsureData(slot, spritesAt + spriteStride * eyes.size(), volumeBytes)) {
        return Submit(slot, "out of memory for the frame's data");
    }
    auto* data = static_cast<std::uint8_t*>(slot.data->mapped);
    for (std::size_t i = 0; i < view.solids.size(); ++i) {
        const VolumeBlock v = MakeVolume(view.solids[i]);
        std::memcpy(data + i * sizeof(VolumeBlock), &v, sizeof v);
    }

    Recording rec{slot, counters, surface, blank, quads, viewsAt, viewStride, spritesAt, spriteStride};
    for (std::size_t e = 0; e < eyes.size(); ++e) {
        if (std::string error = RecordEye(rec, view, eyes[e], targets[e], e, part); !error.empty()) {
            // Eyes recorded before the failing one are still submitted and drawn, although the
            // caller is told of the failure.
            return Submit(slot, std::move(error));
        }
    }
    if (readBack) {
        RecordCopyOut(slot, targets[0]);
    }
    // Read after the last picture has been resolved, so that the sums cover this frame's pictures
    // and texts.
    counters.bytesUploaded = pictures.bytesUploaded();
    counters.bytesLent = pictures.bytesLent();
    return Submit(slot, {});
}

// Also after a failure part way: the pictures recorded so far count as on
// the GPU from now on, so their copies must run.
std::string VulkanHeadViewRenderer::Impl::Submit(Slot& slot, std::string error) {
    if (VkResult r = vkEndCommandBuffer(slot.cmd); r != VK_SUCCESS) {
        return VulkanFailure("recording the frame failed", r);
    }
    // The error passed in is handed back once the frame is queued. If ending or submitting the
    // commands fails, that failure is reported in its place.
    VkFence fence = slot.fence.get();
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &slot.cmd;
    if (VkResult r = vkQueueSubmit(ctx.queue(), 1, &submit, fence); r != VK_SUCCESS) {
        return VulkanFailure("vkQueueSubmit failed", r);
    }
    // Set after a successful submit alone. Marking the slot earlier would make Wait() block for
    // good on a fence that nothing will signal.
    slot.pending = true;
    return error;
}

VulkanHeadViewRenderer::VulkanHeadViewRenderer(VulkanContext& context, VkSampleCountFlagBits samples)
    : _impl(std::make_unique<Impl>(context, samples)) {
    // Checks go in the order in which the parts depend on each other, and the first failure is the
    // one kept. _ready then stays false and Render() and ReadBack() refuse to work.
    if (!_impl->pipelines.ready() || !_impl->flat.ready()) {
        _error = !_impl->pipelines.ready() ? _impl->pipelines.error() : _impl->flat.error();
        return;
    }
    if (!_impl->pictures.ready()) {
        _error = "cannot make the picture store: " + _impl->pictures.error();
        return;
    }
    _error = _impl->MakeSlots();
    _ready = _error.empty();
}

// The GPU may still be using the slots' buffers and the framebuffers, so it has to finish before
// _impl destroys them.
VulkanHeadViewRenderer::~VulkanHeadViewRenderer() { Finish(); }

bool VulkanHeadViewRenderer::Render(const HeadView& view, std::span<const EyeView> eyes,
                                    std::span<const VulkanTarget> targets, VulkanScenePart part) {
    if (!_ready) {
        return false;
    }
    // Record() reads eyes[0] and targets[0] without a check and pairs the rest by index, so it
    // depends on this test.
    if (eyes.empty() || eyes.size() != targets.size()) {
        _error = "one target per eye, and at least one";
        return false;
    }
    for (const VulkanTarget& t : targets) {
        if (t.image == VK_NULL_HANDLE || t.extent.width == 0 || t.extent.height == 0) {
            _error = "a target without an image or of no size";
            return false;
        }
    }
    // Reset after the checks: a refused call leaves the last frame's counters as they were.
    _counters = {};
    const std::string error = _impl->Record(view, eyes, targets, false, _counters, part);
    if (!error.empty()) {
        _error = error;
        return false;
    }
    return true;
}

RgbaImage VulkanHeadViewRenderer::ReadBack(const HeadView& view, const EyeView& eye, int width, int height,
                                           VulkanScenePart part) {
    if (!_ready || width <= 0 || height <= 0) {
        return {};
    }
    Impl& impl = *_impl;
    const VkExtent2D extent{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    // The cast comes first so that the product is worked out in 64 bits. 1920 by 1080 gives
    // 8,294,400 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    // The image and its buffer are kept between calls of the same size. They are replaced or
    // dropped together, so a present image means a buffer that fits it.
    if (!impl.owned || impl.owned->extent.width != extent.width || impl.owned->extent.height != extent.height) {
        Finish();
        if (impl.owned) {
            // The cached framebuffer refers to the old image. Vulkan may also give a new image the
            // same handle value, and the cache would then return the stale entry.
            Forget(impl.owned->image.get());
        }
        auto owned = MakeImage(impl.ctx, extent, VK_FORMAT_R8G8B8A8_SRGB,
                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        auto readback = MakeHostBuffer(impl.ctx, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        if (!owned || !readback) {
            impl.owned.reset();
            impl.readback.reset();
            _error = "no picture of that size: " + (!owned ? owned.error() : readback.error());
            return {};
        }
        impl.owned = std::move(*owned);
        impl.readback = std::move(*readback);
    }
    const VulkanTarget target{impl.owned->image.get(), VK_FORMAT_R8G8B8A8_SRGB, extent, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    _counters = {};
    const std::string error = impl.Record(view, std::span(&eye, 1), std::span(&target, 1), true, _counters, part);
    if (!error.empty()) {
        _error = error;
        return {};
    }
    // Record() has already raised the count, so the slot it used is found one step back.
    Impl::Slot& slot = impl.slots[(impl.frame - 1) % kSlots];
    // The copy is complete once the fence signals; reading the mapped buffer earlier could give an
    // older or half-written picture.
    if (VkResult r = impl.Wait(slot); r != VK_SUCCESS) {
        _error = VulkanFailure("waiting for the picture failed", r);
        return {};
    }
    RgbaImage out;
    out.width = width;
    out.height = height;
    const auto* from = static_cast<const std::uint8_t*>(impl.readback->mapped);
    out.rgba.assign(from, from + bytes);
    return out;
}

// Asks without blocking, and clears pending for the slots found finished, so a later Wait() on
// them returns at once. A failed status query also counts as not idle.
bool VulkanHeadViewRenderer::Idle() {
    for (Impl::Slot& slot : _impl->slots) {
        if (slot.pending) {
            if (vkGetFenceStatus(_impl->ctx.device(), slot.fence.get()) != VK_SUCCESS) {
                return false;
            }
            slot.pending = false;
        }
    }
    return true;
}

// Blocks until both slots are through. Slots with nothing submitted cost nothing, so it can be
// called repeatedly.
void VulkanHeadViewRenderer::Finish() {
    for (Impl::Slot& slot : _impl->slots) {
        _impl->Wait(slot);
    }
}

void VulkanHeadViewRenderer::Forget(VkImage image) {
    // A framebuffer or image view must not be destroyed while submitted commands use it.
    Finish();
    // Matches the image as colour target and as depth image, across layers, formats and sample
    // counts. The multisampled images stay, since they are keyed by size and format and not tied
    // to a target.
    std::erase_if(_impl->attachments, [image](const auto& entry) {
        return std::get<0>(entry.first) == image || std::get<3>(entry.first) == image;
    });
}

}  // namespace obl::view
