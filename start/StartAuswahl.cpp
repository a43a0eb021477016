/*
 * Runs the start selection from the scene check to the loading of the chosen scene. Start launches
 * Ablauf, which locks buttons without a scene, subscribes to the rest of the choices and then
 * waits in RichteAus to recentre. The choice arrives separately, through the Gewaehlt event in
 * AufWahl, and may come while that wait is still running. Messages go through ZeigeMeldung, and
 * from then on LateUpdate keeps the panel placed.
 */
#include "start/StartAuswahl.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "interaction/HeadAnchor.h"
#include "interaction/Meldungstafel.h"
#include "start/SzenenVerzeichnis.h"

namespace obl {

namespace {

// Farther than 0.1 m from the tracking origin the head counts as tracked.
constexpr float kTrackedDistanceSqr = 0.01f;
constexpr Meldungstafel::Placement kMessagePlacement{1.4f, -0.05f};

constexpr const char* kMissingFromThisBuild = "in dieser Fassung nicht enthalten";

}  // namespace

void StartAuswahl::Start() { StartRoutine(Ablauf()); }

void StartAuswahl::LateUpdate() {
    if (_meldungsCanvas) {
        PlatziereMeldung();
    }
}

// The callbacks capture this, so they must be gone before the component is.
void StartAuswahl::OnDestroy() { _choiceSubscriptions.clear(); }

Routine StartAuswahl::Ablauf() {
    // The buttons count dwell in scaled time, so with a time scale left at 0 none could ever be
    // chosen.
    engine().SetTimeScale(1.0f);
    PruefeZielszenen();
    // Locked buttons are subscribed as well, which has no effect because they never fire. A button
    // listed twice calls AufWahl twice, and _laedt stops the second call.
    for (const auto& ref : schaltflaechen) {
        if (ErlebnisSchaltflaeche* schaltflaeche = ref.Get()) {
            _choiceSubscriptions.push_back(
                schaltflaeche->Gewaehlt.Subscribe([this](ErlebnisSchaltflaeche& gewaehlt) { AufWahl(gewaehlt); }));
        }
    }
    co_await RichteAus();
}

void StartAuswahl::PruefeZielszenen() {
    int verfuegbar = 0;
    std::string fehlend;
    for (const auto& ref : schaltflaechen) {
        ErlebnisSchaltflaeche* schaltflaeche = ref.Get();
        if (!schaltflaeche) {
            continue;
        }
        if (SzenenVerzeichnis::IstEnthalten(schaltflaeche->SzenenName())) {
            ++verfuegbar;
            continue;
        }
        if (!fehlend.empty()) {
            fehlend += ", ";
        }
        // Collects entries such as "A (SzeneA), B (SzeneB)", so that one log line names every
        // missing scene.
        fehlend += schaltflaeche->Beschriftung() + " (" + schaltflaeche->SzenenName() + ")";
        schaltflaeche->Sperre(kMissingFromThisBuild);
    }
    if (!fehlend.empty()) {
        Log::Error("Startauswahl: Diese Szenen fehlen in den Build-Einstellungen: " + fehlend, this);
    }
    // Also true when the list is empty or holds only empty references; fehlend is then empty and
    // this message is the only report.
    if (verfuegbar == 0) {
        ZeigeMeldung(
            "Diese Fassung enthält kein Erlebnis.\nDie Szenen fehlen in den Build-Einstellungen.\nBitte eine "
            "vollständige Fassung aufspielen.");
    }
}

Routine StartAuswahl::RichteAus() {
    float gewartet = 0.0f;
    while (gewartet < ausrichtungsFrist) {
        // Resolved anew each frame, since the head may not be there at first; a null head counts
        // as not yet tracked.
        const Transform* head = HeadAnchor::Resolve(cameraRig.Get());
        if (head && head->position().SqrMagnitude() > kTrackedDistanceSqr) {
            break;
        }
        // Unscaled time keeps the limit in real seconds whatever the time scale is. With a limit
        // of 0 the loop is skipped and the content is recentred at once.
        gewartet += engine().time().unscaledDeltaTime;
        co_await NextFrame{};
    }
    if (Recenterer* r = recenterer.Get()) {
        r->RecenterNow();
    } else {
        Log::Warning("Startauswahl: Kein Recenterer zugewiesen — die Auswahl bleibt, wo die Szene sie hinstellt.",
                     this);
    }
}

void StartAuswahl::AufWahl(ErlebnisSchaltflaeche& schaltflaeche) {
    if (_laedt) {
        return;
    }
    _laedt = true;
    // Freezes the chosen button too, so no dwell continues while the scene loads.
    for (const auto& ref : schaltflaechen) {
        if (ErlebnisSchaltflaeche* s = ref.Get()) {
            s->Erstarre();
        }
    }
    // Loaded by the index of the scene the check matched, since that match
    // ignores case and the engine's load by name does not.
    if (const auto index = SzenenVerzeichnis::BuildIndex(schaltflaeche.SzenenName());
        index && engine().LoadScene(*index)) {
        return;
    }
    // Reached when the scene has no build index or LoadScene refuses it; the buttons stay frozen
    // behind the message.
    ZeigeMeldung("Das Erlebnis „" + schaltflaeche.Beschriftung() +
                 "“\nist in dieser Fassung nicht enthalten.\n(Szene „" + schaltflaeche.SzenenName() + "“)");
}

void StartAuswahl::ZeigeMeldung(const std::string& text) {
    Log::Error("Startauswahl: " + text, this);
    // Show receives the two panel members to fill on first use; once _meldungsCanvas is set,
    // LateUpdate starts placing the panel.
    Meldungstafel::Show(engine(), "Startauswahl_Meldung", this, _meldungsCanvas, _meldungsText, text, cameraRig.Get(),
                        kMessagePlacement);
}

void StartAuswahl::PlatziereMeldung() { Meldungstafel::Place(_meldungsCanvas, cameraRig.Get(), kMessagePlacement); }

}  // namespace obl
