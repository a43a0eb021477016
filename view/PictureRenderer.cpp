/*
 * Puts the software and the Vulkan renderer behind one interface and decides which of them draws.
 * SelectRenderer tries for a device once to settle the kind and the message to show;
 * MakePictureRenderer later builds the renderer of that kind and opens a device of its own. Both
 * end at software when Vulkan cannot be had.
 */
#include "view/PictureRenderer.h"

#include "view/vulkan/VulkanContext.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::view {

namespace {

class SoftwarePictures final : public PictureRenderer {
public:
    explicit SoftwarePictures(HeadViewRenderer::Options options) : _renderer(options) {}
    const RgbaImage& Render(const HeadView& view) override { return _renderer.Render(view); }

private:
    HeadViewRenderer _renderer;
};

class VulkanPictures final : public PictureRenderer {
public:
    // _renderer is built from *_context, so _context must stay declared before it: members are
    // initialised in that order and destroyed in reverse.
    VulkanPictures(std::unique_ptr<VulkanContext> context, HeadViewRenderer::Options options)
        : _options(options), _context(std::move(context)), _renderer(*_context) {}

    bool ready() const { return _renderer.ready(); }

    const RgbaImage& Render(const HeadView& view) override {
        const EyeView eye{view.eye, view.rotation,
                          Fov::Symmetric(_options.width, _options.height, _options.fieldOfView)};
        // An empty pixel buffer is how a failed read-back is recognised below.
        _image = _renderer.ReadBack(view, eye, _options.width, _options.height);
        if (_image.rgba.empty()) {
            // A failed frame shows black rather than nothing of the right size.
            _image = {_options.width, _options.height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(_options.width) * _options.height * 4, 0)};
        }
        return _image;
    }

private:
    HeadViewRenderer::Options _options;
    std::unique_ptr<VulkanContext> _context;
    VulkanHeadViewRenderer _renderer;
    RgbaImage _image;
};

}  // namespace

std::unique_ptr<PictureRenderer> MakePictureRenderer(const PictureRendererChoice& choice) {
    if (choice.kind == RendererKind::kVulkan) {
        auto created = VulkanContext::Create({});
        if (created.context) {
            auto gpu = std::make_unique<VulkanPictures>(std::move(created.context), choice.options);
            // A context alone is not enough: a renderer that is not ready is dropped here,
            // together with its context, and the software one is returned.
            if (gpu->ready()) {
                return gpu;
            }
        }
    }
    return std::make_unique<SoftwarePictures>(choice.options);
}

RendererSelection SelectRenderer(std::string_view asked) {
    if (asked == "software") {
        return {RendererKind::kSoftware, "head view drawn in software (asked for)", std::nullopt};
    }
#if defined(__SANITIZE_ADDRESS__)
    // Lavapipe leaves allocations behind per instance once it is unloaded,
    // which LeakSanitizer cannot name, so every run would end as failed.
    if (asked == "auto") {
        return {RendererKind::kSoftware, "head view drawn in software: a build with AddressSanitizer", std::nullopt};
    }
#endif
    // This context serves only to find out whether there is a device and what it is called; it is
    // destroyed on return.
    auto created = VulkanContext::Create({});
    if (created.context) {
        return {RendererKind::kVulkan, "head view drawn with Vulkan on " + created.context->deviceName(), std::nullopt};
    }
    // Only an explicit request turns a missing device into an error; otherwise the reason goes
    // into the note.
    if (asked == "vulkan") {
        return {RendererKind::kSoftware, {}, "--renderer vulkan: " + created.error};
    }
    return {RendererKind::kSoftware, "head view drawn in software: " + created.error, std::nullopt};
}

}  // namespace obl::view
