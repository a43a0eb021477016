#include "start/StartLaden.h"

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "school/SchoolExperience.h"

namespace obl {

namespace {

constexpr const char* kStovesId = "oefen";
constexpr const char* kStovesName = "Öfen";
constexpr const char* kSchoolName = "Schule";

// The countdown's whole seconds: rounded up, never below 0, and a wait too
// long (or not a number) for an int shown at the nearest end.
int WholeSecondsLeft(float verbleibend) {
    if (!(verbleibend > 0.0f)) {
        return 0;
    }
    const float aufgerundet = std::ceil(verbleibend);
    return aufgerundet >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(aufgerundet);
}

}  // namespace

void StartLaden::Awake() {
    engine().SetTimeScale(1.0f);
    if (SceneObject* frage = frageWurzel.Get()) {
        frage->SetActive(false);
    }
    if (SceneObject* auswahl = auswahlWurzel.Get()) {
        auswahl->SetActive(false);
    }
}

void StartLaden::Start() { StartRoutine(Ablauf()); }

Routine StartLaden::Ablauf() {
    co_await Lade(kStovesId, kStovesName);
    if (!SchuleFehlt()) {
        Log::Info("Startladen: Die Schul-Videos liegen vollständig auf der Brille — es wird nicht gefragt.", this);
        ZeigeAuswahl();
        co_return;
    }
    // Shared with the callback, which must not write into a frame that has
    // ended. The routine is made in a statement of its own: GCC 12 destroys a
    // lambda temporary of a co_await expression twice, and this one holds a
    // shared_ptr.
    auto laden = std::make_shared<bool>(true);
    Routine frage = Frage([laden](bool ja) { *laden = ja; });
    co_await std::move(frage);
    if (*laden) {
        co_await Lade(std::string(SchoolExperience::ErlebnisKennung), kSchoolName);
    }
    ZeigeAuswahl();
}

bool StartLaden::SchuleFehlt() const {
    return !VideoDownloader::HatVollstaendigenBestand(SchoolExperience::ErlebnisKennung,
                                                      SchoolExperience::AnzahlVideos);
}

Routine StartLaden::Lade(std::string kennung, std::string bezeichnung) {
    VideoDownloader* downloader = videoDownloader.Get();
    if (!downloader) {
        Log::Warning("Startladen: Kein VideoDownloader zugewiesen — „" + bezeichnung +
                         "“ wird nicht geladen. Es lässt sich nur abspielen, was bereits auf der Brille liegt.",
                     this);
        co_return;
    }
    // The run belongs to the downloader and may outlive this routine; the
    // flag it sets is shared, not a local of this frame.
    auto vollstaendig = std::make_shared<bool>(false);
    RoutineHandle lauf =
        downloader->StartRoutine(downloader->EnsureVideosExist(kennung, [vollstaendig](bool v) { *vollstaendig = v; }));
    co_await lauf;
    if (!*vollstaendig) {
        Log::Warning("Startladen: „" + bezeichnung + "“ (" + kennung +
                         ") ist unvollständig geblieben. Die Auswahl erscheint trotzdem.",
                     this);
        co_await RealSeconds{fehlerLesezeit};
    }
    if (VideoDownloader* d = videoDownloader.Get()) {
        d->VerbergeAnzeige();
    }
}

Routine StartLaden::Frage(std::function<void(bool)> antwort) {
    VerweilKnopf* ja = jaKnopf.Get();
    VerweilKnopf* nein = neinKnopf.Get();
    if (!frageWurzel || !ja || !nein) {
        Log::Error(
            "Startladen: Die Frage ist nicht vollständig eingerichtet — es wird geladen, als wäre „Ja“ gewählt "
            "worden.",
            this);
        antwort(true);
        co_return;
    }

    // The first answer wins; a second in the same frame changes nothing. The
    // subscriptions end with this frame, however the question ends.
    std::optional<bool> gewaehlt;
    const auto merke = [&gewaehlt](bool wert) {
        return [&gewaehlt, wert](VerweilKnopf&) {
            if (!gewaehlt) {
                gewaehlt = wert;
            }
        };
    };
    Subscription jaAbo = ja->Gewaehlt.Subscribe(merke(true));
    Subscription neinAbo = nein->Gewaehlt.Subscribe(merke(false));

    if (Recenterer* r = recenterer.Get()) {
        r->RecenterNow();
    } else {
        Log::Warning("Startladen: Kein Recenterer zugewiesen — die Frage bleibt, wo die Szene sie hinstellt.", this);
    }

    float verbleibend = wartefrist;
    _angezeigteSekunde = -1;
    ZeigeRestzeit(verbleibend);
    // Activating the root enables the buttons under it, which arms them.
    frageWurzel->SetActive(true);

    while (!gewaehlt && verbleibend > 0.0f) {
        verbleibend -= engine().time().unscaledDeltaTime;
        ZeigeRestzeit(verbleibend);
        co_await NextFrame{};
    }

    jaAbo.Reset();
    neinAbo.Reset();
    if (SceneObject* frage = frageWurzel.Get()) {
        frage->SetActive(false);
    }

    if (gewaehlt) {
        Log::Info(std::string("Startladen: „") + (*gewaehlt ? "Ja" : "Nein") + "“ gewählt.", this);
    } else {
        Log::Info(Format("Startladen: Keine Antwort binnen {0:F0} s — die Schule wird geladen.", wartefrist), this);
    }
    antwort(gewaehlt.value_or(true));
}

void StartLaden::ZeigeRestzeit(float verbleibend) {
    Text* feld = restzeitFeld.Get();
    if (!feld) {
        return;
    }
    const int sekunden = WholeSecondsLeft(verbleibend);
    if (sekunden == _angezeigteSekunde) {
        return;
    }
    _angezeigteSekunde = sekunden;
    feld->text = "Ohne Antwort wird in " + ZeitText(sekunden) + " geladen.";
}

std::string StartLaden::ZeitText(int sekunden) {
    if (sekunden < 60) {
        return sekunden == 1 ? std::string("1 Sekunde") : Format("{0} Sekunden", sekunden);
    }
    return Format("{0}:{1:00} Minuten", sekunden / 60, sekunden % 60);
}

void StartLaden::ZeigeAuswahl() {
    SceneObject* auswahl = auswahlWurzel.Get();
    if (!auswahl) {
        Log::Error("Startladen: Keine Auswahl zugewiesen — der Startbildschirm bliebe leer.", this);
        return;
    }
    auswahl->SetActive(true);
}

}  // namespace obl
