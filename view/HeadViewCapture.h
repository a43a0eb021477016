#pragma once
// Copies from the engine's scene what the head-view renderer needs: the 360°
// surface with its tint, the world-space canvases in their order (images,
// texts, group alphas), the colliders of 3D objects and the shape renderers
// (hands, controllers, pointer rays) as plain volumes and the particles of
// playing bursts. It visits the live components of each kind it draws
// (Engine::Live), not the whole scene.
// Main thread only; the copy it returns belongs to the caller and may go to
// any thread. Pictures of textures that did not change since the last copy
// are shared, not copied again; render textures (video frames) lend their
// store instead of a copy, or the video picture's planes as they are.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "view/HeadView.h"

namespace obl {
class Engine;
class Material;
class SceneObject;
class Texture;
}  // namespace obl

namespace obl::view {

class HeadViewCapture {
public:
    /// The material of the 360° surface in the running scene, or nullptr.
    /// Without one, the surface is the first playing video player's target
    /// texture, untinted.
    std::function<std::shared_ptr<Material>(Engine&)> surfaceMaterial;

    HeadView Capture(Engine& engine, Vec3 eye, Quat rotation);

private:
    void CaptureSurface(Engine& engine, HeadView& view);
    /// The quads of one canvas or quad mesh, with what orders it among the others.
    struct Layer {
        int sortingOrder = 0;
        float distance = 0.0f;
        std::vector<Quad> quads;
    };
    void CaptureMeshes(Engine& engine, Vec3 eye, std::vector<Layer>& layers);
    void CaptureCanvases(Engine& engine, Vec3 eye, std::vector<Layer>& layers);
    void CaptureGraphics(const SceneObject& object, std::vector<Quad>& quads);
    void CaptureSolids(Engine& engine, HeadView& view);
    void CaptureParticles(Engine& engine, HeadView& view);
    std::shared_ptr<const Pixels> PicturesOf(const std::shared_ptr<const Texture>& texture);
    std::shared_ptr<const Pixels> PlanesOf(const std::shared_ptr<const Texture>& texture,
                                           const std::shared_ptr<const PlanePicture>& planes);

    // Keyed by address; the weak reference tells when that texture is gone.
    struct Cached {
        std::weak_ptr<const Texture> texture;
        std::uint64_t revision = 0;
        std::shared_ptr<const Pixels> pixels;
    };
    std::map<const Texture*, Cached> _pictures;
};

}  // namespace obl::view
