#pragma once
// A texture the GPU draws into (a video player's target, a camera's target).
// Its pixel store exists between Create and Release; a texture used only for
// a while is released by its user to give the memory back. The desktop host
// keeps the store on the CPU (8-bit RGBA, rows from the bottom), so video
// frames written into it can be inspected. Main thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/PlanePicture.h"
#include "engine/Texture.h"

namespace obl {

class RenderTexture final : public Texture {
public:
    /// `depth` is the depth buffer's bit count (0, 16, 24 or 32).
    RenderTexture(int width, int height, int depth = 0);

    int depth() const { return _depth; }

    /// Allocates the pixel store (transparent black) unless it exists;
    /// returns whether it exists afterwards (false for an empty size).
    bool Create();
    /// Frees the pixel store; harmless when not created. Using the texture
    /// later creates it again.
    void Release();
    bool IsCreated() const { return _created; }

    /// Exchanges the pixel store with `pixels`, creating the texture: a
    /// producer that fills whole pictures elsewhere (a video decoder) hands
    /// them over without copying and gets the old store back for the next one
    /// (an empty vector instead while the old store is shared).
    /// False, and nothing exchanged, when `pixels` is not width × height × 4 bytes.
    bool SwapPixels(std::vector<std::uint8_t>& pixels);

    /// Shows a video picture in its own planes and at its own size (which
    /// may differ from the texture's), creating the texture: renderers sample
    /// it as it is. The RGBA pixels below follow from it only when asked for.
    /// Null is ignored.
    void SetPlanes(std::shared_ptr<const PlanePicture> planes);
    /// The picture SetPlanes gave, until pixels are swapped in or written.
    const std::shared_ptr<const PlanePicture>& planes() const { return _planes; }

    /// The pixels, width × height × 4 bytes; empty while not created (made
    /// from the planes, scaled to fit, when a picture came in planes). Writing
    /// into a shared store first gives the texture a copy of its own.
    std::span<std::uint8_t> Pixels();
    std::span<const std::uint8_t> Pixels() const;
    /// The current picture for a reader on another thread, without a copy:
    /// the texture never writes into a store it has lent again (empty while
    /// not created).
    std::shared_ptr<const std::vector<std::uint8_t>> SharePixels() const;

private:
    // Where a store lands when its last holder lets it go, so that neither
    // the main thread nor a reader frees a large picture and the producer
    // gets it back for the next one.
    struct Spare {
        std::mutex mutex;
        // Guarded by mutex.
        std::vector<std::uint8_t> pixels;
    };
    struct Recycle {
        std::shared_ptr<Spare> spare;
        void operator()(std::vector<std::uint8_t>* store) const;
    };
    std::shared_ptr<std::vector<std::uint8_t>> Lendable(std::vector<std::uint8_t> pixels) const;
    std::vector<std::uint8_t> TakeSpare();
    // Makes the RGBA store from the planes once they are asked for as pixels.
    void Materialise() const;

    int _depth;
    bool _created = false;
    std::shared_ptr<Spare> _spare = std::make_shared<Spare>();
    mutable std::shared_ptr<std::vector<std::uint8_t>> _pixels;
    std::shared_ptr<const PlanePicture> _planes;
    // The planes came after the store was last written: the store is stale.
    mutable bool _planesAhead = false;
    // Whether _pixels went out through SharePixels: then it belongs to its
    // readers as it is, and the texture writes into a new store.
    mutable bool _lent = false;
};

}  // namespace obl
