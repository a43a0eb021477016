#pragma once
// A marker the gaze point may show itself near: where it floats and whether
// the user has opened it already. The gaze point finds the markers on show
// through the GazeMarkers register, which the kinds of marker (the school's
// info points) feed with their own class-wide lists, so this layer needs to
// know none of them. Main thread only.

#include <cstddef>
#include <vector>

#include "engine/Math.h"

namespace obl {

class GazeMarker {
public:
    /// World position of the marker itself (its hit surface).
    virtual Vec3 MarkePosition() const = 0;
    /// Opened once; such a marker no longer draws the gaze point.
    virtual bool WurdeAusgewaehlt() const = 0;
    /// Enabled and active in the scene.
    virtual bool IsOnShow() const = 0;

protected:
    GazeMarker() = default;
    ~GazeMarker() = default;
    GazeMarker(const GazeMarker&) = default;
    GazeMarker& operator=(const GazeMarker&) = default;
};

class GazeMarkers {
public:
    GazeMarkers() = delete;

    /// One kind of marker's list: how many it holds now, and entry i (nullptr
    /// for one that is gone). Plain functions, so the per-frame pass over the
    /// markers allocates nothing.
    struct MarkerList {
        std::size_t (*count)();
        const GazeMarker* (*at)(std::size_t index);
        bool operator==(const MarkerList&) const = default;
    };

    /// Adds a kind's list; a list given before is not added twice.
    static void Add(MarkerList liste);
    /// The lists in the order they were given.
    static const std::vector<MarkerList>& Lists();
};

}  // namespace obl
