#pragma once
// The experience selection of the start scene. It stays inactive until the
// start sequence activates its root; at its first frame it locks every
// button whose scene is missing from the build (and says so on the message
// panel when none is left), waits up to `ausrichtungsFrist` seconds of real
// time for head tracking, recentres the content, and then loads the scene of
// the first button that is chosen. Every message of the selection goes to
// the log as an error and onto a world-space panel that follows the head.
// Main thread only.

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/Text.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "start/ErlebnisSchaltflaeche.h"

namespace obl {

class StartAuswahl : public Component {
public:
    /// The experience buttons; entries may be empty.
    std::vector<Ref<ErlebnisSchaltflaeche>> schaltflaechen;
    /// Places the selection in front of the user.
    Ref<Recenterer> recenterer;
    /// Source of the head (see HeadAnchor).
    Ref<meta::CameraRig> cameraRig;
    /// Longest wait, in seconds of real time, for head tracking before the
    /// selection is placed anyway.
    float ausrichtungsFrist = 2.0f;
    /// Set once a choice has been made; later choices are ignored.
    bool _laedt = false;
    /// The message panel ("Startauswahl_Meldung"), built on first use.
    Ref<Canvas> _meldungsCanvas;
    Ref<Text> _meldungsText;

protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    Routine Ablauf();
    void PruefeZielszenen();
    Routine RichteAus();
    void AufWahl(ErlebnisSchaltflaeche& schaltflaeche);
    void ZeigeMeldung(const std::string& text);
    void PlatziereMeldung();

    // One per present button, taken at the first frame; dropping them
    // unsubscribes, however the component ends.
    std::vector<Subscription> _choiceSubscriptions;
};

}  // namespace obl
