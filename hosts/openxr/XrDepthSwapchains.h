#pragma once
// The eyes' depth for the compositor (XR_KHR_composition_layer_depth): one
// depth swapchain per eye of the eye's size, in the first format of the
// runtime's list the device can draw depth into, whose images the
// head-view renderer fills as it draws the eyes, and the
// XrCompositionLayerDepthInfoKHR each projection view carries: depth 0 at the
// renderer's near plane, 1 at infinity. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/Result.h"
#include "hosts/openxr/XrSwapchainImages.h"

namespace obl::openxr {

class XrDepthSwapchains {
public:
    /// The first of the depth formats the app draws into that the runtime
    /// offers and `drawable` says the device can take; none when no such.
    static std::optional<int64_t> ChooseFormat(const std::vector<int64_t>& offered,
                                               const std::function<bool(int64_t)>& drawable);

    /// Depth swapchains of `format` for two eyes of `sizes`.
    static Result<XrDepthSwapchains> Make(XrSession session, int64_t format, std::array<std::array<int, 2>, 2> sizes);
    XrDepthSwapchains(XrDepthSwapchains&& other) noexcept;
    XrDepthSwapchains& operator=(XrDepthSwapchains&&) = delete;
    ~XrDepthSwapchains();

    int64_t Format() const { return _format; }
    /// Each eye's next image, acquired and waited for; release them with Release().
    Result<std::array<VkImage, 2>> Acquire();
    Result<void> Release();
    /// What eye `e`'s projection view carries, for the images last released.
    XrCompositionLayerDepthInfoKHR Info(std::size_t e) const;
    /// Every image, for the renderer to forget.
    std::vector<VkImage> Images() const;

private:
    XrDepthSwapchains() = default;

    int64_t _format = 0;
    std::array<XrSwapchainImages, 2> _eyes;
    std::array<std::array<int, 2>, 2> _sizes{};
};

}  // namespace obl::openxr
