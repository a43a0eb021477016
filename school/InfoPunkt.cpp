/*
 * Opens a panel once its marker has been aimed at long enough and closes it after the aim has
 * stayed away. Each frame Update takes one of two paths: while closed, DwellStep gathers aim and
 * may open the panel; while open, aim refills _nachlauf or Linger runs it down. The ring and the
 * fade then follow from _offen. OnEnable and OnDisable both reset the state and keep the shared
 * list that the gaze markers are read from.
 */
#include "school/InfoPunkt.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "interaction/Verweilziel.h"

namespace obl {

namespace {

// Below this the panel counts as invisible and its object goes inactive.
constexpr float kVisibleAbove = 0.001f;

std::vector<InfoPunkt*>& EnabledPoints() {
    static std::vector<InfoPunkt*> alle;
    return alle;
}

std::size_t MarkerCount() { return EnabledPoints().size(); }
// An index past the end gives null, so a caller whose count is out of date does not read beyond
// the list.
const GazeMarker* MarkerAt(std::size_t index) {
    return index < EnabledPoints().size() ? EnabledPoints()[index] : nullptr;
}

void SetTextIfChanged(const Ref<Text>& feld, const std::string& text) {
    if (Text* t = feld.Get(); t && t->text != text) {
        t->text = text;
    }
}

}  // namespace

const std::vector<InfoPunkt*>& InfoPunkt::Alle() {
    OBL_ASSERT_MAIN_THREAD();
    return EnabledPoints();
}

Vec3 InfoPunkt::MarkePosition() const {
    if (const auto* marke = markeTreffer.Get()) {
        return marke->transform().position();
    }
    if (const auto* marke = xriMarkeTreffer.Get()) {
        return marke->transform().position();
    }
    return transform().position();
}

void InfoPunkt::UebernimmTexte() {
    OBL_ASSERT_MAIN_THREAD();
    SetTextIfChanged(ueberschriftFeld, ueberschrift);
    SetTextIfChanged(beschreibungFeld, beschreibung);
}

void InfoPunkt::Awake() {
    UebernimmTexte();
    if (!markeTreffer) {
        Log::Error("Info-Punkt „" + ueberschrift + "“ hat keine Trefferfläche und reagiert deshalb auf nichts.", this);
    }
    // Gaps are only logged; the component goes on running, because the ring, panel and fade
    // references are tested at each use.
    if (!ringFortschritt || !tafel || !tafelBlende) {
        Log::Error("Info-Punkt „" + ueberschrift + "“ ist unvollständig aufgebaut (Ring oder Tafel fehlt).", this);
    }
}

void InfoPunkt::OnEnable() {
    SetzeZurueck();
    EnabledPoints().push_back(this);
    GazeMarkers::Add({&MarkerCount, &MarkerAt});
}

void InfoPunkt::OnDisable() {
    // Update no longer runs to fade the panel out, so it has to vanish at once here.
    SetzeZurueck();
    auto& alle = EnabledPoints();
    alle.erase(std::remove(alle.begin(), alle.end(), this), alle.end());
}

void InfoPunkt::Update() {
    const float dt = engine().time().deltaTime;
    const bool markeAnvisiert = Verweilziel::IstAnvisiert(markeTreffer.Get(), xriMarkeTreffer.Get());
    float fuellung = 0.0f;
    if (!_offen) {
        fuellung = DwellStep(markeAnvisiert, dt);
    } else if (markeAnvisiert) {
        // Reading keeps the panel open.
        _nachlauf = nachlaufzeit;
    } else {
        Linger(dt);
    }
    // _offen is read again because DwellStep may just have opened the panel; the ring is then full
    // in that same frame.
    SetRingFill(_offen ? 1.0f : fuellung);
    BlendeTafel(_offen);
}

float InfoPunkt::DwellStep(bool anvisiert, float dt) {
    const auto schritt = Verweilziel::Step(_verweilt, verweildauer, anvisiert, dt);
    if (schritt.triggered) {
        _offen = true;
        _everOpened = true;
        _nachlauf = nachlaufzeit;
    }
    return schritt.fill;
}

void InfoPunkt::Linger(float dt) {
    // The panel's surfaces only count while it is open: a closed panel is
    // inactive and cannot be read.
    if (Verweilziel::IstAnvisiert(tafelTreffer.Get(), xriTafelTreffer.Get())) {
        _nachlauf = nachlaufzeit;
        return;
    }
    _nachlauf -= dt;
    if (_nachlauf <= 0.0f) {
        _offen = false;
        // The next opening needs the full dwell again, not the remainder of the last one.
        _verweilt = 0.0f;
    }
}

void InfoPunkt::BlendeTafel(bool sichtbar) {
    OBL_ASSERT_MAIN_THREAD();
    CanvasGroup* blende = tafelBlende.Get();
    if (!blende) {
        return;
    }
    // The step is the share of a full fade that fits this frame: with blenddauer 0.35 and a frame
    // of 0.035 s it is 0.1, so ten frames take alpha from 0 to 1.
    const float schritt = blenddauer > 0.0f ? engine().time().deltaTime / blenddauer : 1.0f;
    blende->alpha = MoveTowards(blende->alpha, sichtbar ? 1.0f : 0.0f, schritt);
    SetPanelActive(blende->alpha > kVisibleAbove);
}

void InfoPunkt::SetzeZurueck() {
    OBL_ASSERT_MAIN_THREAD();
    _offen = false;
    _verweilt = 0.0f;
    _nachlauf = 0.0f;
    if (CanvasGroup* blende = tafelBlende.Get()) {
        blende->alpha = 0.0f;
    }
    SetPanelActive(false);
    SetRingFill(0.0f);
}

void InfoPunkt::SetRingFill(float fuellung) {
    if (Image* ring = ringFortschritt.Get()) {
        ring->fillAmount = fuellung;
    }
}

void InfoPunkt::SetPanelActive(bool aktiv) {
    if (SceneObject* t = tafel.Get(); t && t->activeSelf() != aktiv) {
        t->SetActive(aktiv);
    }
}

}  // namespace obl
