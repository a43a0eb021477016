#pragma once
// One experience button of the selection: a label, the scene it loads, a
// dwell ring and its locking. Aimed at for `verweildauer` seconds of scaled
// time (it stands still while the time scale is 0), it fires Gewaehlt once.
// A locked button (Sperre, Erstarre) never fills and never fires again; the
// selection locks the buttons whose scene is missing from the build, and
// freezes all of them once one has been chosen. Main thread only.

#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

class ErlebnisSchaltflaeche : public Component {
public:
    /// The experience's label, also used in messages.
    std::string beschriftung;
    /// Name of the scene to load (matched as SzenenVerzeichnis does).
    std::string szenenName;
    /// Hit surface for the headset SDK's rays; without it (and without
    /// xriTreffer) the button reacts to nothing.
    Ref<meta::RayInteractable> zielTreffer;
    /// Hit surface for the XR framework's pointers (optional).
    Ref<xr::HoverTarget> xriTreffer;
    /// Shows the label (optional); rich text.
    Ref<Text> beschriftungsFeld;
    /// The ring's object (optional), hidden when the button is locked.
    Ref<SceneObject> kreis;
    /// The dwell ring (optional); fill amount 0 … 1.
    Ref<Image> ringFortschritt;
    /// Dwell time in seconds; ≤ 0 makes the button inert.
    float verweildauer = 2.0f;
    /// Accumulated dwell, within 0 … verweildauer.
    float _verweilt = 0.0f;
    /// Set once the button has fired.
    bool _gewaehlt = false;
    /// Locked: no dwell progress, cannot fire.
    bool _gesperrt = false;
    /// Raised once, when chosen, with the button itself. Subscribers are not
    /// owned and unsubscribe before they die.
    Event<ErlebnisSchaltflaeche&> Gewaehlt;

    const std::string& SzenenName() const { return szenenName; }
    const std::string& Beschriftung() const { return beschriftung; }

    /// Locks the button and says why under its label (a second, smaller,
    /// paler line); hides the ring and takes the ray surface away.
    void Sperre(std::string_view grund);
    /// Locks the button without changing its look.
    void Erstarre();
    /// Copies `beschriftung` into the label element.
    void UebernimmBeschriftung();

protected:
    void Awake() override;
    void Update() override;

private:
    void Waehle();
    void SetRingFill(float fuellung);
};

}  // namespace obl
