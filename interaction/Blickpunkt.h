#pragma once
// The gaze point: a small soft-edged dot floating `abstand` metres straight
// ahead of the eyes, `durchmesserGrad` degrees wide, so the user sees where
// the head points. Built in code at the first frame, then placed, sized and
// faded each frame after all updates. With `nurNahZielen` it shows only while
// an unopened marker (see GazeMarker) lies within `einblendwinkel` degrees of
// the view. Fades run on real time, so they go on while the app is paused.
// Main thread only.

#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "platform/meta/CameraRig.h"

namespace obl {

class Material;
class Texture2D;

class Blickpunkt : public Component {
public:
    /// Source of the head (see HeadAnchor).
    Ref<meta::CameraRig> cameraRig;
    /// Colour of the dot; its alpha is the opacity at full visibility.
    Color farbe{0.25f, 0.6f, 1.0f, 0.9f};
    /// Metres ahead of the head.
    float abstand = 1.6f;
    /// Apparent diameter as seen from the head.
    float durchmesserGrad = 1.4f;
    /// Show the dot only near markers that have not been opened.
    bool nurNahZielen = false;
    /// Largest angle from the view direction at which a marker counts as near.
    float einblendwinkel = 25.0f;
    /// Seconds of real time of a full fade; ≤ 0.001 switches at once.
    float blenddauer = 0.25f;
    /// The dot, once built; it lives with the scene.
    Ref<Transform> _punkt;
    /// The head, cached once found; looked up again while absent.
    Ref<Transform> _kopf;
    /// The dot's material, owned here.
    std::shared_ptr<Material> _material;
    /// 0 … 1; the dot's opacity is farbe.a × _sichtbarkeit.
    float _sichtbarkeit = 0.0f;

    /// Builds the dot object "Blickpunkt" at the scene's top level, inactive.
    void BauePunkt();
    /// A white disc on clear, `kante` × `kante` pixels: opaque out to three
    /// quarters of the radius, then fading linearly to the rim.
    static std::shared_ptr<Texture2D> RundeTextur(int kante);
    /// One visibility step towards shown or hidden.
    void BlendeNachNaehe();

protected:
    void Start() override;
    void LateUpdate() override;

private:
    /// Whether an unopened marker on show lies near the view direction.
    bool UnopenedMarkerNear(const Transform& kopf) const;
    void SetDotActive(bool aktiv);
};

}  // namespace obl
