#pragma once
// A hit surface for the interaction framework's pointers (rays, pokes). The
// framework tells it when a pointer starts and stops hovering; on the desktop
// the host's scripted input or a test does. Readers only ask IsHovered.
// Whether a disabled target may be aimed at is the reader's business: the
// hover list is kept as the pointers report it. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/ThreadCheck.h"

namespace obl::xr {

class HoverTarget : public Component {
public:
    /// Identifies one pointer (the framework's interactor).
    using PointerId = std::uint64_t;

    /// True while at least one pointer hovers this target.
    bool IsHovered() const { return !_hovering.empty(); }
    int HoverCount() const { return static_cast<int>(_hovering.size()); }

    /// A pointer starts hovering; a pointer already hovering is not added twice.
    void BeginHover(PointerId pointer);
    /// A pointer stops hovering; unknown pointers are ignored.
    void EndHover(PointerId pointer);
    void EndAllHovers() {
        OBL_ASSERT_MAIN_THREAD();
        _hovering.clear();
    }

private:
    std::vector<PointerId> _hovering;
};

}  // namespace obl::xr
