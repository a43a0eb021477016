/*
 * Keeps GPU images for pictures and texts, uploading each picture once and sharing its descriptor
 * set between frames while it is drawn. Resolve is the way in: it finds the entry for a picture
 * and use, or has TakeFor find an image and Upload record the copy into the caller's command
 * buffer. BeginFrame must come first in each frame, because the frame numbers it stores decide
 * when an image is free. Images then pass from the live entries, sometimes by way of the retired
 * list, to the spares, where Take finds them again. TextOf works on the CPU only, and its pixels
 * go through Resolve like other pictures.
 */
#include "view/vulkan/VulkanPictures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <utility>

#include "base/Result.h"
#include "view/vulkan/VulkanResult.h"

namespace obl::view {

namespace {

// Bounds the live, retired and spare entries together, since each holds one set of the pool. A set
// has a single image descriptor, so the same number serves for sets and descriptors.
constexpr std::uint32_t kMaxPictures = 1024;
// A picture not drawn for this many frames gives its image back.
constexpr std::uint64_t kKeepFrames = 90;
// Counted for each combination of size, format and use, not over all spares.
constexpr std::size_t kSparePerSize = 3;
constexpr VkDeviceSize kMinStaging = 4u << 20;

// One plane of a video picture and where it goes in the packed image: luma
// above, the two chroma planes side by side below it.
struct PlanePart {
    // A reference into the PlanePicture, so a part must not outlive the picture it was made from.
    const PlanePicture::Plane& plane;
    int width, height, x, y;
};

// With luma of 1920x1080 and chroma of 960x540 the parts land at (0, 0), (0, 1080) and (960,
// 1080). TakeFor sizes the image for this same arrangement, so the two must change together.
std::array<PlanePart, 3> PartsOf(const PlanePicture& planes) {
    return {{
        {planes.planes[0], planes.width, planes.height, 0, 0},
        {planes.planes[1], planes.chromaWidth(), planes.chromaHeight(), 0, planes.height},
        {planes.planes[2], planes.chromaWidth(), planes.chromaHeight(), planes.chromaWidth(), planes.height},
    }};
}

// `rowLength` in samples; 0 for rows packed without padding.
VkBufferImageCopy RegionOf(const PlanePart& part, VkDeviceSize offset, std::uint32_t rowLength) {
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.bufferRowLength = rowLength;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageOffset = {part.x, part.y, 0};
    copy.imageExtent = {static_cast<std::uint32_t>(part.width), static_cast<std::uint32_t>(part.height), 1};
    return copy;
}

// Only the horizontal address mode differs between the two samplers. Wrapping across lets
// filtering blend the left and right edges of a full-circle picture; top and bottom stay clamped.
Result<VulkanSampler> MakeSampler(VkDevice device, VkSamplerAddressMode u) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = u;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The copies fill level 0 only, so sampling is held to it.
    info.maxLod = 0.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSampler(device, &info, nullptr, &sampler); r != VK_SUCCESS) {
        return Unexpected(VulkanFailure("vkCreateSampler failed", r));
    }
    return VulkanSampler(device, sampler);
}

// Premultiplied in the stored (sRGB) values, so that bilinear filtering
// weighs each texel's colour by its alpha as the software renderer does.
void CopyPremultiplied(const std::uint8_t* from, std::size_t texels, std::uint8_t* to) {
    for (std::size_t i = 0; i < texels; ++i, from += 4, to += 4) {
        const unsigned a = from[3];
        // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives 25727 / 255 =
        // 100. Alpha 255 leaves the colour as it was and alpha 0 makes it 0.
        to[0] = static_cast<std::uint8_t>((from[0] * a + 127) / 255);
        to[1] = static_cast<std::uint8_t>((from[1] * a + 127) / 255);
        to[2] = static_cast<std::uint8_t>((from[2] * a + 127) / 255);
        to[3] = static_cast<std::uint8_t>(a);
    }
}

// Puts what the raster depends on into one string: box size, scale, block style and every run. A
// new style field that changes the drawing has to be added here, or TextOf will return a raster
// made with the old value.
std::string TextKey(const Quad& quad, float scale) {
    const TextBlock& b = *quad.text;
    std::ostringstream key;
    key << quad.size.x << ' ' << quad.size.y << ' ' << scale << ' ' << b.fontSize << ' '
        << static_cast<int>(b.alignment) << b.wrap << b.truncate << ' ' << b.lineSpacing << ' ' << b.color.r << ' '
        << b.color.g << ' ' << b.color.b << ' ' << b.color.a;
    for (const RichText::Run& run : b.runs) {
        // -1 stands for a run without a size of its own.
        key << '|' << run.bold << run.italic << run.sizeRelative << ' ' << run.size.value_or(-1.0f);
        if (run.color) {
            key << ' ' << run.color->r << ' ' << run.color->g << ' ' << run.color->b << ' ' << run.color->a;
        }
        // The length before the text keeps runs apart even when the text holds the separator:
        // "a|b" is written as 3:a|b.
        key << ' ' << run.text.size() << ':' << run.text;
    }
    return key.str();
}

}  // namespace

// On failure this leaves the reason in _error and _ready false, so callers must check ready()
// before using the object.
VulkanPictures::VulkanPictures(const VulkanContext& ctx, VkDescriptorSetLayout layout) : _ctx(ctx), _layout(layout) {
    VkDevice device = ctx.device();
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxPictures};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Recycle gives sets back one at a time, which Vulkan allows only for a pool made with this
    // flag.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = kMaxPictures;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorPool(device, &info, nullptr, &pool); r != VK_SUCCESS) {
        _error = VulkanFailure("vkCreateDescriptorPool failed", r);
        return;
    }
    _pool = VulkanDescriptorPool(device, pool);
    auto wrapping = MakeSampler(device, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    auto clamped = MakeSampler(device, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    if (!wrapping || !clamped) {
        _error = !wrapping ? wrapping.error() : clamped.error();
        return;
    }
    _wrapping = std::move(*wrapping);
    _clamped = std::move(*clamped);
    // Held for the object's lifetime, so its entry never expires through its source. Nothing is
    // uploaded until Blank is first called.
    auto blank = std::make_shared<Pixels>();
    blank->width = blank->height = 1;
    blank->rgba = {255, 255, 255, 255};
    _blank = std::move(blank);
    _ready = true;
}

// Does not wait for the GPU: frames that use these images must have finished before the object is
// destroyed.
VulkanPictures::~VulkanPictures() {
    // The sets go with the pool; the images with their entries.
    _entries.clear();
    _retired.clear();
    _spare.clear();
}

void VulkanPictures::BeginFrame(std::uint64_t frame, std::uint64_t completed) {
    _frame = frame;
    _completed = completed;
    _bytesUploaded = 0;
    _bytesLent = 0;
    for (auto it = _entries.begin(); it != _entries.end();) {
        Entry& e = *it->second;
        // A picture last drawn in frame 10 is kept through frame 100 and counts as gone from frame
        // 101, or sooner when its Pixels are destroyed. It still has to wait until the GPU has
        // finished the last frame that drew it.
        const bool gone = e.source.expired() || e.lastUsed + kKeepFrames < frame;
        if (gone && e.lastUsed <= completed) {
            Recycle(std::move(it->second));
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _retired.begin(); it != _retired.end();) {
        if ((*it)->lastUsed <= completed) {
            Recycle(std::move(*it));
            it = _retired.erase(it);
        } else {
            ++it;
        }
    }
    // Texts hold no GPU objects, so `completed` does not matter here. Once a dropped text was the
    // last owner of its Pixels, the image made from them expires in a later BeginFrame.
    for (auto it = _texts.begin(); it != _texts.end();) {
        it = it->second.lastUsed + kKeepFrames < frame ? _texts.erase(it) : std::next(it);
    }
}

// Takes over an entry the GPU no longer uses; callers check that first. It becomes a spare while
// its kind has fewer than three, otherwise its set and image are released.
void VulkanPictures::Recycle(std::unique_ptr<Entry> entry) {
    const auto key = std::make_tuple(static_cast<int>(entry->image.extent.width),
                                     static_cast<int>(entry->image.extent.height), entry->format, entry->use);
    if (_spare.count(key) < kSparePerSize) {
        // A spare stands for no picture, and a weak reference left here would keep the old control
        // block alive.
        entry->source.reset();
        _spare.emplace(key, std::move(entry));
        return;
    }
    // The image is released with the entry at the end of this method, but the set belongs to the
    // pool and must be returned by hand.
    vkFreeDescriptorSets(_ctx.device(), _pool.get(), 1, &entry->set);
}

// Returns a spare of exactly this size, format and use, or makes a new image and set; null when
// either cannot be made. The contents are undefined until a copy is recorded.
std::unique_ptr<VulkanPictures::Entry> VulkanPictures::Take(int width, int height, VkFormat format, Use use) {
    // The use is part of the key because the sampler is written into the set. A spare's set
    // already names its own image and sampler, so it needs no update.
    if (auto it = _spare.find({width, height, format, use}); it != _spare.end()) {
        auto entry = std::move(it->second);
        _spare.erase(it);
        return entry;
    }
    auto entry = std::make_unique<Entry>();
    entry->use = use;
    entry->format = format;
    auto image = MakeImage(_ctx, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, format,
                           VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    if (!image) {
        return nullptr;
    }
    entry->image = std::move(*image);
    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = _pool.get();
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &_layout;
    if (vkAllocateDescriptorSets(_ctx.device(), &alloc, &entry->set) != VK_SUCCESS) {
        return nullptr;
    }
    // The layout named here is the one EndCopy leaves the image in.
    const VkDescriptorImageInfo imageInfo{use == Use::kSurface ? _wrapping.get() : _clamped.get(),
                                          entry->image.view.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = entry->set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(_ctx.device(), 1, &write, 0, nullptr);
    return entry;
}

// Hands out room in the last staging buffer, adding a buffer when the bytes do not fit. `buffer`
// points into the vector, so it holds only until the next Reserve on the same staging. With 10
// bytes used, the next offset is (10 + 15) & ~15 = 16.
std::optional<VkDeviceSize> VulkanPictures::Reserve(VulkanStaging& staging, VkDeviceSize bytes, HostBuffer*& buffer) {
    // Texel copies want offsets of a multiple of 4.
    const VkDeviceSize offset = (staging.used + 15) & ~VkDeviceSize{15};
    if (!staging.buffers.empty() && offset + bytes <= staging.buffers.back().size) {
        staging.used = offset + bytes;
        buffer = &staging.buffers.back();
        return offset;
    }
    // Larger requests get a buffer of their own size: a 1920x1080 RGBA picture takes 8294400
    // bytes, above the 4194304 minimum.
    auto fresh = MakeHostBuffer(_ctx, std::max(bytes, kMinStaging), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (!fresh) {
        return std::nullopt;
    }
    staging.buffers.push_back(std::move(*fresh));
    // `used` counts within the newest buffer only; room left in earlier ones is not handed out
    // again until the staging is reset.
    staging.used = bytes;
    buffer = &staging.buffers.back();
    return 0;
}

// Fills the entry's image by one of three routes: planes for a surface are lent or copied, planes
// for a canvas are converted to RGBA first, and plain RGBA is copied. A false result means nothing
// was recorded in `cmd`, which lets Resolve recycle the entry at once.
bool VulkanPictures::Upload(Entry& entry, const Pixels& pixels, VulkanStaging& staging, VkCommandBuffer cmd) {
    if (pixels.planes) {
        if (entry.use == Use::kSurface) {
            // LendPlanes records commands only once it can no longer fail, so the fallback starts
            // with an untouched command buffer.
            return LendPlanes(entry, pixels.planes, staging, cmd) || UploadPlanes(entry, *pixels.planes, staging, cmd);
        }
        Pixels rgba;
        rgba.width = pixels.width;
        rgba.height = pixels.height;
        rgba.rgba = pixels.planes->ToRgba(pixels.width, pixels.height);
        // The second call takes the RGBA route, as `rgba` has no planes. It may be a local because
        // its bytes are in the staging buffer before the call returns.
        return !rgba.rgba.empty() && Upload(entry, rgba, staging, cmd);
    }
    // Widened before multiplying, so that large pictures do not overflow an int.
    const std::size_t texels = static_cast<std::size_t>(pixels.width) * pixels.height;
    HostBuffer* buffer = nullptr;
    const auto offset = Reserve(staging, texels * 4, buffer);
    if (!offset) {
        return false;
    }
    auto* to = static_cast<std::uint8_t*>(buffer->mapped) + *offset;
    if (entry.use == Use::kPicture) {
        CopyPremultiplied(pixels.data(), texels, to);
    } else {
        std::memcpy(to, pixels.data(), texels * 4);
    }
    _bytesUploaded += texels * 4;
    VkBufferImageCopy copy{};
    copy.bufferOffset = *offset;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {static_cast<std::uint32_t>(pixels.width), static_cast<std::uint32_t>(pixels.height), 1};
    Copy(entry, buffer->buffer.get(), {copy}, cmd);
    return true;
}

// Packs the three planes one after another into a single staging allocation, dropping row padding,
// and records one region for each.
bool VulkanPictures::UploadPlanes(Entry& entry, const PlanePicture& planes, VulkanStaging& staging,
                                  VkCommandBuffer cmd) {
    const std::size_t sample = static_cast<std::size_t>(planes.bytesPerSample());
    const std::array<PlanePart, 3> parts = PartsOf(planes);
    std::size_t bytes = 0;
    for (const PlanePart& part : parts) {
        bytes += static_cast<std::size_t>(part.width) * part.height * sample;
    }
    HostBuffer* buffer = nullptr;
    const auto offset = Reserve(staging, bytes, buffer);
    if (!offset) {
        return false;
    }
    auto* to = static_cast<std::uint8_t*>(buffer->mapped) + *offset;
    std::vector<VkBufferImageCopy> regions;
    VkDeviceSize at = *offset;
    for (const PlanePart& part : parts) {
        const std::size_t row = static_cast<std::size_t>(part.width) * sample;
        for (int y = 0; y < part.height; ++y, to += row) {
            // The row offset is computed signed, so a plane stored bottom-up with a negative
            // stride is read correctly.
            std::memcpy(to, part.plane.data + static_cast<std::ptrdiff_t>(y) * part.plane.stride, row);
        }
        // `at` follows `to` as an offset in the buffer. For 8-bit 1920x1080 with 960x540 chroma
        // the planes start 0, 2073600 and 2592000 bytes in, 3110400 in all.
        regions.push_back(RegionOf(part, at, 0));
        at += row * static_cast<VkDeviceSize>(part.height);
    }
    _bytesUploaded += bytes;
    Copy(entry, buffer->buffer.get(), regions, cmd);
    return true;
}

// Imports each plane's memory and has the device copy from it. All three planes must qualify;
// otherwise the imports made so far are dropped and the caller copies instead.
bool VulkanPictures::LendPlanes(Entry& entry, const std::shared_ptr<const PlanePicture>& planes, VulkanStaging& staging,
                                VkCommandBuffer cmd) {
    if (!_ctx.hostImport()) {
        return false;
    }
    const auto sample = static_cast<std::size_t>(planes->bytesPerSample());
    VulkanStaging::Lent lent{planes, {}};
    std::array<VkBufferImageCopy, 3> regions{};
    std::size_t i = 0;
    for (const PlanePart& part : PartsOf(*planes)) {
        const auto stride = static_cast<std::size_t>(part.plane.stride);
        // Vulkan takes the row length in whole texels and unsigned, so a negative stride or one
        // that splits a sample cannot be expressed.
        if (part.plane.stride <= 0 || stride % sample != 0) {
            return false;
        }
        // The last row counts without its padding, which may lie outside the decoder's allocation.
        // A stride of 2048 with 1920 one-byte samples and 1080 rows spans 2048 * 1079 + 1920 =
        // 2211712 bytes.
        const std::size_t span = stride * static_cast<std::size_t>(part.height - 1) + part.width * sample;
        std::optional<ImportedHostBuffer> imported = ImportHostBuffer(_ctx, part.plane.data, span);
        // Texel copies want offsets of a multiple of 4.
        if (!imported || imported->offset % 4 != 0) {
            return false;
        }
        regions[i++] = RegionOf(part, imported->offset, static_cast<std::uint32_t>(stride / sample));
        lent.buffers.push_back(std::move(*imported));
    }
    BeginCopy(entry, cmd);
    // Each plane has its own buffer, so it takes a command of its own; one pair of barriers covers
    // all three.
    for (std::size_t p = 0; p < regions.size(); ++p) {
        vkCmdCopyBufferToImage(cmd, lent.buffers[p].buffer.get(), entry.image.image.get(),
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &regions[p]);
    }
    EndCopy(entry, cmd);
    // Keeps the imports and the decoder's picture alive after this call, because the device reads
    // them only when the commands run.
    staging.lent.push_back(std::move(lent));
    _bytesUploaded += planes->sampleBytes();
    _bytesLent += planes->sampleBytes();
    return true;
}

void VulkanPictures::Copy(Entry& entry, VkBuffer buffer, const std::vector<VkBufferImageCopy>& regions,
                          VkCommandBuffer cmd) {
    BeginCopy(entry, cmd);
    vkCmdCopyBufferToImage(cmd, buffer, entry.image.image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<std::uint32_t>(regions.size()), regions.data());
    EndCopy(entry, cmd);
}

void VulkanPictures::BeginCopy(Entry& entry, VkCommandBuffer cmd) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // Discards the old contents, so new and reused images take the same path and no layout has to
    // be remembered.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = entry.image.image.get();
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // A reused image was last read by a fragment shader of a finished frame.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

// Makes the copied texels visible to fragment shaders and puts the image in the layout its
// descriptor set names.
void VulkanPictures::EndCopy(Entry& entry, VkCommandBuffer cmd) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = entry.image.image.get();
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

std::unique_ptr<VulkanPictures::Entry> VulkanPictures::TakeFor(const Pixels& pixels, Use use) {
    const PlanePicture* planes = pixels.planes.get();
    if (!planes || use != Use::kSurface) {
        return Take(pixels.width, pixels.height, VK_FORMAT_R8G8B8A8_UNORM, use);
    }
    if (!planes->valid()) {
        return nullptr;
    }
    // Luma above, the two chroma planes side by side below it.
    const int width = std::max(planes->width, 2 * planes->chromaWidth());
    // Planes of 1920x1080 with 960x540 chroma need an image of 1920x1620. The width is the larger
    // of luma and two chroma planes, as chroma 961 wide needs 1922 columns.
    const int height = planes->height + planes->chromaHeight();
    // A sample above 8 bits takes two bytes, which land in red and green of one texel for the
    // shader to join.
    return Take(width, height, planes->bitDepth > 8 ? VK_FORMAT_R8G8_UNORM : VK_FORMAT_R8_UNORM, use);
}

// Must be called outside a render pass, since it may record copies. A picture is uploaded once for
// each use, so changing a Pixels after that does not reach the GPU.
VkDescriptorSet VulkanPictures::Resolve(const std::shared_ptr<const Pixels>& pixels, Use use, VulkanStaging& staging,
                                        VkCommandBuffer cmd) {
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
        return VK_NULL_HANDLE;
    }
    // Makes an empty slot when there is none. It has to be filled or erased before returning, as
    // BeginFrame dereferences every entry.
    auto& slot = _entries[{pixels.get(), use}];
    // The same address may hold a newer picture once the old one is gone.
    if (slot && slot->source.lock() != pixels) {
        if (slot->lastUsed <= _completed) {
            Recycle(std::exchange(slot, {}));
        } else {
            // Still being drawn by a frame in flight: it waits for that frame.
            _retired.push_back(std::exchange(slot, {}));
        }
    }
    if (!slot) {
        auto entry = TakeFor(*pixels, use);
        if (!entry || !Upload(*entry, *pixels, staging, cmd)) {
            if (entry) {
                Recycle(std::move(entry));
            }
            _entries.erase({pixels.get(), use});
            return VK_NULL_HANDLE;
        }
        // Set only after a successful upload, so an entry in the map always has contents.
        entry->source = pixels;
        slot = std::move(entry);
    }
    // Marks the image as in use by this frame, which keeps BeginFrame from recycling it until the
    // frame has completed.
    slot->lastUsed = _frame;
    return slot->set;
}

// Takes staging and a command buffer because the pixel is uploaded on first use, and again after
// it has gone undrawn long enough to be dropped.
VkDescriptorSet VulkanPictures::Blank(VulkanStaging& staging, VkCommandBuffer cmd) {
    return Resolve(_blank, Use::kPicture, staging, cmd);
}

// The pointer leads into a map node, which stays put while other texts are added; it must not be
// kept past a BeginFrame that may drop the text.
const VulkanPictures::Text* VulkanPictures::TextOf(const Quad& quad, float scale) {
    if (!quad.text || quad.size.x <= 0 || quad.size.y <= 0) {
        return nullptr;
    }
    const std::string key = TextKey(quad, scale);
    auto [it, fresh] = _texts.try_emplace(key);
    // A text that draws nothing is remembered as empty, so it is not rasterised again each frame.
    if (fresh) {
        if (auto raster = _rasterizer.Draw(*quad.text, quad.size, scale)) {
            it->second.text = Text{std::make_shared<const Pixels>(std::move(raster->pixels)), raster->min, raster->max};
        }
    }
    it->second.lastUsed = _frame;
    return it->second.text ? &*it->second.text : nullptr;
}

}  // namespace obl::view
