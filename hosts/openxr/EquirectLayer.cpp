#include "hosts/openxr/EquirectLayer.h"

#include "hosts/openxr/XrPose.h"

namespace obl::openxr {

namespace {

constexpr float kPi = 3.14159265358979f;

bool SameTint(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

EquirectLayer::Change EquirectLayer::Needed(const std::optional<Content>& written, const view::HeadView& scene) {
    const std::shared_ptr<const view::Pixels>& picture = scene.surface;
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        return Change::kNone;
    }
    if (!written || written->Width() != picture->width || written->Height() != picture->height) {
        return Change::kRecreate;
    }
    // The picture's identity, not its pixels: a video hands over a new store per picture.
    if (written->picture != picture || !SameTint(written->tint, scene.tint)) {
        return Change::kRewrite;
    }
    return Change::kNone;
}

XrCompositionLayerEquirect2KHR EquirectLayer::Layer(XrSpace space, XrSwapchain swapchain, int width, int height,
                                                    Quat surfaceRotation) {
    XrCompositionLayerEquirect2KHR layer{XR_TYPE_COMPOSITION_LAYER_EQUIRECT2_KHR};
    layer.space = space;
    layer.eyeVisibility = XR_EYE_VISIBILITY_BOTH;
    layer.subImage.swapchain = swapchain;
    layer.subImage.imageRect = {{0, 0}, {width, height}};
    layer.pose.orientation = ToOpenXr(surfaceRotation.Normalized());
    // A radius of 0 is the sphere at infinity: no parallax, as a 360° video is filmed.
    layer.radius = 0.0f;
    layer.centralHorizontalAngle = 2.0f * kPi;
    layer.upperVerticalAngle = kPi / 2.0f;
    layer.lowerVerticalAngle = -kPi / 2.0f;
    return layer;
}

}  // namespace obl::openxr
