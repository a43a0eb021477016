/*
 * Turns steady aiming at a button into a single choice. Each frame Update asks Verweilziel whether
 * either hit surface is aimed at, advances the dwell and shows it on the ring; once the step
 * reports a trigger, Waehle raises Gewaehlt. The flags _gesperrt and _gewaehlt both end Update
 * early, and nothing here clears them again.
 */
#include "start/ErlebnisSchaltflaeche.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "interaction/Verweilziel.h"

namespace obl {

namespace {

constexpr Color kLockedLabelColor{1.0f, 1.0f, 1.0f, 0.45f};

// True for an empty string too, since all_of holds on an empty range.
bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

}  // namespace

void ErlebnisSchaltflaeche::Awake() {
    UebernimmBeschriftung();
    if (!zielTreffer) {
        Log::Error("Schaltfläche „" + beschriftung + "“ hat keine Trefferfläche und reagiert auf nichts.", this);
    }
    if (IsBlank(szenenName)) {
        Log::Error("Schaltfläche „" + beschriftung + "“ hat keine Zielszene.", this);
    }
}

void ErlebnisSchaltflaeche::Update() {
    if (_gesperrt || _gewaehlt) {
        return;
    }
    const bool anvisiert = Verweilziel::IstAnvisiert(zielTreffer.Get(), xriTreffer.Get());
    const auto schritt = Verweilziel::Step(_verweilt, verweildauer, anvisiert, engine().time().deltaTime);
    SetRingFill(schritt.fill);
    if (schritt.triggered) {
        Waehle();
    }
}

void ErlebnisSchaltflaeche::Waehle() {
    // Set before the event is raised, so the button already counts as chosen while subscribers
    // run.
    _gewaehlt = true;
    SetRingFill(1.0f);
    Log::Info("Startauswahl: „" + beschriftung + "“ gewählt per Verweilen — lädt Szene „" + szenenName + "“.", this);
    Gewaehlt.Invoke(*this);
}

void ErlebnisSchaltflaeche::Sperre(std::string_view grund) {
    OBL_ASSERT_MAIN_THREAD();
    // The flag alone stops the dwell; the rest changes what is seen and takes the ray target away.
    // A later UebernimmBeschriftung would replace the reason with the plain label.
    _gesperrt = true;
    _verweilt = 0.0f;
    if (SceneObject* ring = kreis.Get()) {
        ring->SetActive(false);
    }
    if (meta::RayInteractable* treffer = zielTreffer.Get()) {
        treffer->gameObject().SetActive(false);
    }
    if (Text* feld = beschriftungsFeld.Get()) {
        feld->text = beschriftung + "\n<size=70%>" + std::string(grund) + "</size>";
        feld->color = kLockedLabelColor;
    }
}

void ErlebnisSchaltflaeche::Erstarre() {
    OBL_ASSERT_MAIN_THREAD();
    // Dwell and ring stay as they are, so a chosen button keeps its full ring while the others
    // stop where they were.
    _gesperrt = true;
}

void ErlebnisSchaltflaeche::UebernimmBeschriftung() {
    OBL_ASSERT_MAIN_THREAD();
    Text* feld = beschriftungsFeld.Get();
    if (feld && feld->text != beschriftung) {
        feld->text = beschriftung;
    }
}

void ErlebnisSchaltflaeche::SetRingFill(float fuellung) {
    if (Image* ring = ringFortschritt.Get()) {
        ring->fillAmount = fuellung;
    }
}

}  // namespace obl
