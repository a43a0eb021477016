#pragma once
// The aim test and the dwell rule shared by every dwell target (the dwell
// button, the experience buttons, the info points). Stateless; main thread
// only, once per frame per target.

namespace obl {

namespace meta {
class RayInteractable;
}  // namespace meta
namespace xr {
class HoverTarget;
}  // namespace xr

class Verweilziel {
public:
    Verweilziel() = delete;

    /// Whether either input stack aims at the target. A ray-interaction
    /// target that is active and enabled counts in every state but Normal
    /// (a pressed ray still aims); otherwise a hover target that is active and
    /// enabled counts while a pointer hovers it. Either may be nullptr; with
    /// neither the answer is false.
    static bool IstAnvisiert(const meta::RayInteractable* meta, const xr::HoverTarget* xri);

    struct Ergebnis {
        /// The ring's fill amount, 0 … 1 (0 when verweildauer is not positive).
        float fill = 0.0f;
        /// The dwell is complete (never when verweildauer is not positive).
        bool triggered = false;
    };

    /// One frame of the dwell rule: `verweilt` grows by dt while aimed and
    /// drains at twice that speed while not, kept within 0 … verweildauer.
    static Ergebnis Step(float& verweilt, float verweildauer, bool anvisiert, float dt);
};

}  // namespace obl
