#pragma once
// What draws the desktop host's pictures of the head view (snapshots, the
// preview window): the software renderer or the Vulkan one, chosen once per
// run. A renderer is made on, and used by, the thread that draws with it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"

namespace obl::view {

class PictureRenderer {
public:
    virtual ~PictureRenderer() = default;
    /// The picture of `view`, rows from the top; valid until the next call.
    virtual const RgbaImage& Render(const HeadView& view) = 0;
};

enum class RendererKind { kSoftware, kVulkan };

struct PictureRendererChoice {
    RendererKind kind = RendererKind::kSoftware;
    HeadViewRenderer::Options options;
};

/// A Vulkan renderer that cannot get its device draws in software instead.
std::unique_ptr<PictureRenderer> MakePictureRenderer(const PictureRendererChoice& choice);

/// The run's choice: `asked` is "auto" (Vulkan when a device is there),
/// "vulkan" or "software". `error` is set when Vulkan was asked for and is
/// missing (naming what); `note` says what draws and why.
struct RendererSelection {
    RendererKind kind = RendererKind::kSoftware;
    std::string note;
    std::optional<std::string> error;
};
RendererSelection SelectRenderer(std::string_view asked);

}  // namespace obl::view
