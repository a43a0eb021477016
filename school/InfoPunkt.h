#pragma once
// An info point of a school video: a marker that, aimed at for `verweildauer`
// seconds, fills its ring and opens a panel with a heading and a description.
// The panel stays open while the marker or the panel is aimed at and for
// `nachlaufzeit` seconds after the aim has left both, then fades out.
// Everything runs on scaled time, so it stands still while the app is paused.
// While enabled an info point is listed in Alle, which the gaze point reads.
// Main thread only.

#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/GazeMarker.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

class InfoPunkt : public Component, public GazeMarker {
public:
    /// Heading of the panel.
    std::string ueberschrift;
    /// Description text of the panel.
    std::string beschreibung;
    /// Hit surface of the marker for the headset SDK's rays.
    Ref<meta::RayInteractable> markeTreffer;
    /// Hit surface of the marker for the XR framework's pointers (optional).
    Ref<xr::HoverTarget> xriMarkeTreffer;
    /// Hit surface of the open panel (optional).
    Ref<meta::RayInteractable> tafelTreffer;
    /// Hit surface of the open panel for the XR framework's pointers (optional).
    Ref<xr::HoverTarget> xriTafelTreffer;
    /// The progress ring around the marker.
    Ref<Image> ringFortschritt;
    /// The panel; active only while it is at least faintly visible.
    Ref<SceneObject> tafel;
    /// Opacity of the whole panel.
    Ref<CanvasGroup> tafelBlende;
    /// Shows `ueberschrift` (optional).
    Ref<Text> ueberschriftFeld;
    /// Shows `beschreibung` (optional).
    Ref<Text> beschreibungFeld;
    /// Seconds of aim that open the panel; ≤ 0 never opens it.
    float verweildauer = 1.5f;
    /// Seconds the panel stays open once the aim has left marker and panel.
    float nachlaufzeit = 4.0f;
    /// Seconds of a full fade of the panel; ≤ 0 switches at once.
    float blenddauer = 0.35f;

private:
    bool _everOpened = false;

public:
    /// Accumulated dwell, always within 0 … verweildauer.
    float _verweilt = 0.0f;
    /// Remaining grace time while the panel is open.
    float _nachlauf = 0.0f;
    /// The panel is open (fading in or shown).
    bool _offen = false;

    /// Every info point that is enabled now, in the order they were enabled.
    /// The scene owns them; each leaves the list when it is disabled.
    static const std::vector<InfoPunkt*>& Alle();

    /// The marker's world position: of `markeTreffer`, else of
    /// `xriMarkeTreffer`, else of the info point's own object.
    Vec3 MarkePosition() const override;
    /// The panel has opened at least once; never reset.
    bool WurdeAusgewaehlt() const override { return _everOpened; }
    bool IsOnShow() const override { return isActiveAndEnabled(); }
    const std::string& Ueberschrift() const { return ueberschrift; }
    const std::string& Beschreibung() const { return beschreibung; }

    /// Writes heading and description into their text fields where they differ.
    void UebernimmTexte();
    /// One fade step of the panel towards visible or invisible.
    void BlendeTafel(bool sichtbar);
    /// Closes the panel at once and empties the ring.
    void SetzeZurueck();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    /// The dwell step of a closed panel (which may open it); the ring's fill.
    float DwellStep(bool anvisiert, float dt);
    void Linger(float dt);
    void SetRingFill(float fuellung);
    void SetPanelActive(bool aktiv);
};

}  // namespace obl
