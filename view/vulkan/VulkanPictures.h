#pragma once
// The pictures of a head view on the GPU: each Pixels store becomes an image
// with its descriptor set once and stays while it is drawn. Pictures are
// copied through the frame's staging buffers (a ring with one set per frame
// in flight), so an upload never waits for the GPU; the image of a picture no
// longer drawn (a video frame that was replaced) is reused for the next
// picture of its size once the GPU is done with it. A video picture in its
// planes is packed into one image as the surface shader reads it (see
// surface.frag) and converted there; where the device can import host memory
// the planes are copied by the device straight from the decoder's memory, so
// the drawing thread does not copy a 4K picture each time; as a canvas picture it is converted to
// RGBA here first. Texts are rasterised by
// the same FreeType rasteriser as the software renderer's and kept while
// they are drawn.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "view/HeadView.h"
#include "view/TextRasterizer.h"
#include "view/vulkan/VulkanMemory.h"

namespace obl::view {

/// Staging buffers of one frame in flight; reused when its fence has signalled.
struct VulkanStaging {
    std::vector<HostBuffer> buffers;
    VkDeviceSize used = 0;
    /// Video planes the frame copies from where the decoder left them, held
    /// (memory and picture) until the frame is done.
    struct Lent {
        std::shared_ptr<const PlanePicture> planes;
        std::vector<ImportedHostBuffer> buffers;
    };
    std::vector<Lent> lent;
};

class VulkanPictures {
public:
    enum class Use {
        /// The 360° picture: wraps around horizontally, alpha ignored.
        kSurface,
        /// A canvas picture: clamped, stored with premultiplied alpha.
        kPicture,
    };

    VulkanPictures(const VulkanContext& ctx, VkDescriptorSetLayout layout);
    ~VulkanPictures();
    VulkanPictures(const VulkanPictures&) = delete;
    VulkanPictures& operator=(const VulkanPictures&) = delete;

    bool ready() const { return _ready; }
    /// Why it is not ready, with the VkResult.
    const std::string& error() const { return _error; }

    /// Starts a frame; every frame up to `completed` has finished on the GPU.
    void BeginFrame(std::uint64_t frame, std::uint64_t completed);
    /// The descriptor set of `pixels` for `use`, copying it into `cmd` first
    /// when it is new; null when it cannot be made.
    VkDescriptorSet Resolve(const std::shared_ptr<const Pixels>& pixels, Use use, VulkanStaging& staging,
                            VkCommandBuffer cmd);
    /// A white pixel (a surface pass without a picture binds it).
    VkDescriptorSet Blank(VulkanStaging& staging, VkCommandBuffer cmd);

    struct Text {
        std::shared_ptr<const Pixels> pixels;
        Vec2 min;
        Vec2 max;
    };
    /// The quad's text drawn at `scale`, kept while it is asked for; absent when nothing is drawn.
    const Text* TextOf(const Quad& quad, float scale);

    /// Bytes copied to the GPU since BeginFrame.
    std::uint64_t bytesUploaded() const { return _bytesUploaded; }
    /// Of those, the bytes the device copied from where they lay (see LendPlanes).
    std::uint64_t bytesLent() const { return _bytesLent; }

private:
    struct Entry {
        std::weak_ptr<const Pixels> source;
        Use use = Use::kPicture;
        VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        DeviceImage image;
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::uint64_t lastUsed = 0;
    };
    std::unique_ptr<Entry> Take(int width, int height, VkFormat format, Use use);
    // An image of the shape and format `pixels` needs for `use`.
    std::unique_ptr<Entry> TakeFor(const Pixels& pixels, Use use);
    bool Upload(Entry& entry, const Pixels& pixels, VulkanStaging& staging, VkCommandBuffer cmd);
    bool UploadPlanes(Entry& entry, const PlanePicture& planes, VulkanStaging& staging, VkCommandBuffer cmd);
    /// False when the device cannot read these planes where they are.
    bool LendPlanes(Entry& entry, const std::shared_ptr<const PlanePicture>& planes, VulkanStaging& staging,
                    VkCommandBuffer cmd);
    void Copy(Entry& entry, VkBuffer buffer, const std::vector<VkBufferImageCopy>& regions, VkCommandBuffer cmd);
    // Around the copies into an image: from whatever it held to written, then to read.
    static void BeginCopy(Entry& entry, VkCommandBuffer cmd);
    static void EndCopy(Entry& entry, VkCommandBuffer cmd);
    std::optional<VkDeviceSize> Reserve(VulkanStaging& staging, VkDeviceSize bytes, HostBuffer*& buffer);
    void Recycle(std::unique_ptr<Entry> entry);

    const VulkanContext& _ctx;
    VkDescriptorSetLayout _layout;
    bool _ready = false;
    std::string _error;
    VulkanDescriptorPool _pool;
    VulkanSampler _wrapping;
    VulkanSampler _clamped;
    std::uint64_t _frame = 0;
    std::uint64_t _completed = 0;
    std::uint64_t _bytesUploaded = 0;
    std::uint64_t _bytesLent = 0;
    std::map<std::pair<const Pixels*, Use>, std::unique_ptr<Entry>> _entries;
    // Replaced while a frame in flight still drew them.
    std::vector<std::unique_ptr<Entry>> _retired;
    // Images no longer drawn, by size and use, waiting for their next picture.
    std::multimap<std::tuple<int, int, VkFormat, Use>, std::unique_ptr<Entry>> _spare;
    std::shared_ptr<const Pixels> _blank;
    TextRasterizer _rasterizer;
    struct CachedText {
        std::optional<Text> text;
        std::uint64_t lastUsed = 0;
    };
    std::map<std::string, CachedText> _texts;
};

}  // namespace obl::view
