// VideoDownloader: the sync run. It brings one experience's stock up to the
// server manifest: plan what is missing or outdated, load each slot with
// retries and growing pauses, record and report each outcome, and tell the
// caller whether the stock is complete. Offline it judges the local stock.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "content/DetachedWorker.h"
#include "content/VideoDownloader.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/FrameAlarm.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

/// Runs its action when the scope ends, however it ends.
template <class F>
class BeimVerlassen {
public:
    explicit BeimVerlassen(F f) : _f(std::move(f)) {}
    ~BeimVerlassen() { _f(); }
    BeimVerlassen(const BeimVerlassen&) = delete;
    BeimVerlassen& operator=(const BeimVerlassen&) = delete;

private:
    F _f;
};

/// What makes a server entry unusable before anything is loaded for it.
enum class Mangel { Keiner, UnsichererName, DoppelteNummer, DoppelterName };

/// One entry of the slot list with what, if anything, bars it.
struct GeplanterSlot {
    VideoManifest::Slot slot;
    Mangel mangel = Mangel::Keiner;
};

/// The slot list with its bars, and what is to be loaded of it.
struct Plan {
    std::vector<GeplanterSlot> slots;
    int ladeGesamt = 0;
    std::int64_t gesamtBytesZuLaden = 0;
};

/// The manifest's entries that take part (an empty file name leaves an entry
/// out entirely), each with its bar. A slot number or file name that two
/// entries share leaves no way to tell which one the server means: the local
/// manifest keeps one entry per slot, and a folder one file per name, so
/// every entry that takes part in a repetition is refused.
std::vector<GeplanterSlot> SlotListe(const VideoManifest& manifest, bool (*istSicher)(std::string_view)) {
    std::map<std::int32_t, int> nummern;
    std::map<std::string, int> namen;
    std::vector<GeplanterSlot> slots;
    for (const auto& s : manifest.slots) {
        if (!s.fileName.empty()) {
            ++nummern[s.slot];
            ++namen[s.fileName];
            slots.push_back({s});
        }
    }
    for (auto& g : slots) {
        if (!istSicher(g.slot.fileName)) {
            g.mangel = Mangel::UnsichererName;
        } else if (nummern[g.slot.slot] > 1) {
            g.mangel = Mangel::DoppelteNummer;
        } else if (namen[g.slot.fileName] > 1) {
            g.mangel = Mangel::DoppelterName;
        }
    }
    return slots;
}

/// The error logged for an entry refused for `mangel`.
std::string_view Meldung(Mangel mangel) {
    switch (mangel) {
        case Mangel::UnsichererName:
            return "Unsicherer Dateiname vom Server übersprungen (Slot {0}): '{1}'";
        case Mangel::DoppelteNummer:
            return "Doppelte Slotnummer vom Server übersprungen (Slot {0}): '{1}'";
        case Mangel::DoppelterName:
            return "Doppelter Dateiname vom Server übersprungen (Slot {0}): '{1}'";
        case Mangel::Keiner:
            break;
    }
    return {};
}

/// `a` + `b`, held at the int64 range: sizes are the server's numbers, and
/// their sum must not overflow whatever they claim.
std::int64_t SaettigendeSumme(std::int64_t a, std::int64_t b) {
    std::int64_t summe = 0;
    if (__builtin_add_overflow(a, b, &summe)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return summe;
}

/// Whether the local stock of `slot` is the server's current version. The
/// remembered digest stands for the file; no file is hashed for this. The
/// players open the remembered name, and only a safe one: an entry whose name
/// they refuse is no stock, whatever lies under the server's name.
bool IstAktuell(const VideoManifest::Slot& slot, const fs::path& zielPfad, const LocalManifest& lokal,
                bool (*istSicher)(std::string_view)) {
    const std::optional<std::string> gemerkt = lokal.GetFileName(slot.slot);
    std::error_code ec;
    return gemerkt && istSicher(*gemerkt) && fs::is_regular_file(zielPfad, ec) &&
           lokal.GetHash(slot.slot) == slot.sha256;
}

/// Which slots are to be loaded and how many bytes they claim together.
Plan Plane(const VideoManifest& manifest, const std::string& videosVerzeichnis, const LocalManifest& lokal,
           bool (*istSicher)(std::string_view)) {
    Plan plan{SlotListe(manifest, istSicher)};
    for (const auto& g : plan.slots) {
        if (g.mangel == Mangel::Keiner &&
            !IstAktuell(g.slot, fs::path(videosVerzeichnis) / g.slot.fileName, lokal, istSicher)) {
            ++plan.ladeGesamt;
            plan.gesamtBytesZuLaden = SaettigendeSumme(plan.gesamtBytesZuLaden, g.slot.sizeBytes);
        }
    }
    return plan;
}

}  // namespace

/// The working values of one sync run; they live in its frame.
struct VideoDownloader::SyncLauf {
    std::string erlebnisKennung;
    std::string videosVerzeichnis;
    std::string localManifestPfad;
    LocalManifest localManifest;
    int ladeGesamt = 0;
    std::int64_t gesamtBytesZuLaden = 0;
    int ladeIndex = 0;
    std::int64_t bytesBisher = 0;
    bool alleDa = true;
    /// The display's advice for the worst failure so far.
    FailureCause::Advice rat = FailureCause::Advice::Network;
};

/// The verdict of a slot's last attempt.
struct VideoDownloader::SlotVersuch {
    bool success = false;
    std::int64_t bytes = 0;
    std::int64_t dauerMs = 0;
    FailureCause cause;
};

Routine VideoDownloader::EnsureVideosExist(std::string erlebnisKennung, std::function<void(bool)> onComplete) {
    OBL_ASSERT_MAIN_THREAD();
    s_laeuftDownload = true;
    _phase = SyncPhase::Manifest;
    _runInBackgroundVorher = engine().runInBackground;

    // However the run ends (also when the component is destroyed and its
    // routines are stopped), the app must not stay marked as loading for the
    // rest of the process, nor keep running in the background or the device
    // awake. The engine stops a component's routines while the component is
    // still alive; the weak reference only guards against a frame that some
    // other routine keeps beyond that.
    const Ref<VideoDownloader> selbst(this);
    const bool vorher = _runInBackgroundVorher;
    const BeimVerlassen aufraeumen([selbst, vorher] {
        s_laeuftDownload = false;
        if (Engine* e = Engine::Current()) {
            e->runInBackground = vorher;
        }
        if (VideoDownloader* v = selbst.Get()) {
            // A run stopped from outside (its caller's routine ended) leaves
            // the inner routine no chance to stop pinging; the component
            // lives on, and so would the ping loop and the head-following
            // panel.
            v->_isDownloading = false;
            v->_phase = SyncPhase::Done;
            v->StopPing();
            v->GibGeraetFrei();
            v->BeendeLadeDienst();
        }
    });

    engine().runInBackground = true;
    HalteGeraetWach();
    StarteLadeDienst();

    // The caller is told exactly once, also when something unforeseen ends the
    // inner routine with an exception; only a destroyed component tells no one.
    bool gemeldet = false;
    auto melde = [&gemeldet, &onComplete](bool alleDa) {
        if (gemeldet) {
            return;
        }
        gemeldet = true;
        if (onComplete) {
            onComplete(alleDa);
        }
    };
    try {
        co_await EnsureVideosExistInner(std::move(erlebnisKennung), melde);
    } catch (...) {
        Log::Error("Synchronisierung abgebrochen: " + Describe(std::current_exception()), this);
        _isDownloading = false;
        StopPing();
    }
    melde(false);
}

Routine VideoDownloader::EnsureVideosExistInner(std::string erlebnisKennung, std::function<void(bool)> onComplete) {
    // A: the id names a folder, so it must be a plain name.
    if (!IstSichererDateiname(erlebnisKennung)) {
        Log::Error("Unbrauchbare Erlebniskennung '" + erlebnisKennung + "' — es wird nichts geladen.", this);
        CreateDownloadUI();
        UpdateStatusText("Dieses Erlebnis ist nicht eingerichtet.");
        onComplete(false);
        co_return;
    }

    // B: preparation.
    SyncLauf lauf;
    lauf.erlebnisKennung = erlebnisKennung;
    lauf.videosVerzeichnis = VerzeichnisFuer(erlebnisKennung);
    if (!LegeVideoordnerAn(lauf.videosVerzeichnis)) {
        onComplete(false);
        co_return;
    }
    if (erlebnisKennung == ErlebnisMitAltbestand) {
        ZieheAltbestandUm(WurzelVerzeichnis(), lauf.videosVerzeichnis);
    }
    lauf.localManifestPfad = (fs::path(lauf.videosVerzeichnis) / MerkdateiName).string();
    lauf.localManifest = LocalManifest::Load(lauf.localManifestPfad);
    ZeigeLaufBeginn();

    // C: the server manifest.
    std::optional<VideoManifest> manifest;
    Routine holen =
        FetchManifest(erlebnisKennung, [&manifest](std::optional<VideoManifest> m) { manifest = std::move(m); });
    co_await std::move(holen);

    // D: offline, the local stock decides.
    if (!manifest) {
        onComplete(UrteileOhneManifest(lauf));
        co_return;
    }

    // E: planning.
    const Plan plan = Plane(*manifest, lauf.videosVerzeichnis, lauf.localManifest, &IstSichererDateiname);
    lauf.ladeGesamt = plan.ladeGesamt;
    lauf.gesamtBytesZuLaden = plan.gesamtBytesZuLaden;

    // F: the slots, one after the other.
    for (const auto& [slot, mangel] : plan.slots) {
        if (mangel != Mangel::Keiner) {
            Log::Error(Format(Meldung(mangel), slot.slot, slot.fileName), this);
            lauf.alleDa = false;
            continue;
        }
        const std::string zielPfad = (fs::path(lauf.videosVerzeichnis) / slot.fileName).string();
        if (!IstAktuell(slot, zielPfad, lauf.localManifest, &IstSichererDateiname)) {
            co_await LadeSlot(lauf, slot, zielPfad);
        }
    }

    // G: the end.
    co_await SchliesseLaufAb(lauf);
    onComplete(lauf.alleDa);
}

bool VideoDownloader::LegeVideoordnerAn(const std::string& videosVerzeichnis) {
    // Read-only storage or a file in the folder's place: nothing can be
    // stored, and the visitor must see that rather than an empty view.
    std::error_code ec;
    if (fs::create_directories(videosVerzeichnis, ec) || !ec) {
        return true;
    }
    Log::Error("Videoordner '" + videosVerzeichnis + "' nicht anlegbar: " + ec.message(), this);
    CreateDownloadUI();
    UpdateStatusText("Videos können nicht gespeichert werden — bitte Speicher prüfen");
    PlayErrorSound();
    return false;
}

void VideoDownloader::ZeigeLaufBeginn() {
    _isDownloading = true;
    CreateDownloadUI();
    UpdateStatusText("Prüfe Videostand...");
    UpdateOverallText(0, 0, std::nullopt);
    _pingSuspended = false;
    _pingRoutine = StartRoutine(PingLoop());
}

bool VideoDownloader::UrteileOhneManifest(const SyncLauf& lauf) {
    const bool vollstaendig = HatVollstaendigenLokalenStand(lauf.videosVerzeichnis, lauf.localManifest);
    _isDownloading = false;
    StopPing();
    if (vollstaendig) {
        DestroyDownloadUI();
        return true;
    }
    switch (_lastFailure.Advises()) {
        case FailureCause::Advice::Access:
            UpdateStatusText("Zugang zum Server verweigert. Bitte Betreuer fragen.");
            break;
        case FailureCause::Advice::Server:
            UpdateStatusText("Der Server meldet einen Fehler. Bitte Betreuer fragen.");
            break;
        case FailureCause::Advice::Network:
        case FailureCause::Advice::Storage:
            UpdateStatusText("Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.");
            break;
    }
    return false;
}

Routine VideoDownloader::LadeSlot(SyncLauf& lauf, const VideoManifest::Slot& slot, const std::string& zielPfad) {
    ++lauf.ladeIndex;
    UpdateOverallText(lauf.ladeIndex, lauf.ladeGesamt, slot.label);
    UpdateGesamtFortschritt(lauf.bytesBisher, lauf.gesamtBytesZuLaden);
    const std::string videoLabel = Format(De(), "Video {0} von {1}", lauf.ladeIndex, lauf.ladeGesamt);
    SlotVersuch versuch;
    _pingSuspended = false;

    co_await VersucheSlot(lauf, slot, zielPfad, videoLabel, versuch);
    if (versuch.success) {
        co_await UebernehmeSlot(lauf, slot, versuch);
    } else {
        // The operator reads the last attempt's cause in the report; the
        // attempts count alone says nothing about what to mend.
        std::string fehlertext =
            Format("Download fehlgeschlagen nach {0} Versuchen", static_cast<std::int64_t>(maxRetries) + 1);
        if (versuch.cause.kind != FailureCause::Kind::None) {
            fehlertext += ": " + versuch.cause.Text();
        }
        co_await ScheitereSlot(lauf, slot, versuch, std::move(fehlertext));
    }
}

Routine VideoDownloader::VersucheSlot(const SyncLauf& lauf, const VideoManifest::Slot& slot,
                                      const std::string& zielPfad, const std::string& videoLabel,
                                      SlotVersuch& versuch) {
    // 64 bits: a huge maxRetries must neither overflow the count nor the
    // attempts text.
    for (std::int64_t attempt = 0; attempt <= maxRetries; ++attempt) {
        if (attempt > 0) {
            UpdateStatusText(Format("Erneuter Versuch ({0}/{1})...", attempt, maxRetries));
            co_await RealSeconds{std::pow(2.0, static_cast<double>(attempt))};
        }
        _pingSuspended = false;
        _lastFailure = {};
        Routine laden =
            DownloadWithResume(slot.url, zielPfad, slot.sizeBytes, slot.sha256, lauf.bytesBisher,
                               lauf.gesamtBytesZuLaden, videoLabel, [&versuch](bool s, std::int64_t b, std::int64_t d) {
                                   versuch = {s, b, d, {}};
                               });
        co_await std::move(laden);
        if (versuch.success) {
            co_return;
        }
        versuch.cause = _lastFailure;
        _pingSuspended = true;
        PlayErrorSound();
    }
}

Routine VideoDownloader::UebernehmeSlot(SyncLauf& lauf, const VideoManifest::Slot& slot, const SlotVersuch& versuch) {
    const std::optional<std::string> alterName = lauf.localManifest.GetFileName(slot.slot);
    // Full storage or a lost permission must not end the run without its
    // clean-up: the file lies in place but is not recorded, so the slot
    // counts as failed and the next run loads it again. The old file stays,
    // because the manifest on disk still names it. The entry joins the run's
    // manifest only once it is on disk, or the next slot's save would record
    // this one as done.
    LocalManifest neu = lauf.localManifest;
    neu.Set(slot.slot, slot.sha256, slot.fileName);
    // The flushes of the save take tens of milliseconds, far more than a
    // frame, so they happen on a worker that is polled from the next frame on.
    const std::shared_ptr<const SpeicherLauf> speichern = StarteSpeichern(neu, lauf.localManifestPfad, this);
    co_await NextFrame{};
    Until gespeichert{[speichern] { return speichern->Fertig.load(std::memory_order_acquire); }};
    co_await gespeichert;
    if (speichern->Fehler) {
        Log::Error("Lokales Manifest nicht speicherbar: " + *speichern->Fehler, this);
        _pingSuspended = true;
        PlayErrorSound();
        lauf.rat = std::max(lauf.rat, FailureCause::Advice::Storage);
        co_await ScheitereSlot(lauf, slot, versuch, "Lokales Manifest nicht speicherbar");
        co_return;
    }
    lauf.localManifest = std::move(neu);

    lauf.bytesBisher = SaettigendeSumme(lauf.bytesBisher, slot.sizeBytes);
    UpdateGesamtFortschritt(lauf.bytesBisher, lauf.gesamtBytesZuLaden);
    if (alterName && !alterName->empty() && *alterName != slot.fileName) {
        EntferneAlteDatei(lauf.videosVerzeichnis, slot.slot, *alterName);
    }
    co_await Report(lauf.erlebnisKennung, slot.slot, "done", versuch.bytes, versuch.dauerMs, std::nullopt);
}

std::shared_ptr<const VideoDownloader::SpeicherLauf> VideoDownloader::StarteSpeichern(LocalManifest manifest,
                                                                                      std::string pfad,
                                                                                      const Object* kontext) {
    auto speichern = std::make_shared<SpeicherLauf>();
    // The worker holds its own copy of the manifest and its share of the
    // record, never the component: destroyed mid-save, the component leaves
    // the file to land whole or not at all.
    auto arbeit = [manifest = std::move(manifest), pfad = std::move(pfad), speichern] {
        try {
            if (auto gespeichert = manifest.Save(pfad); !gespeichert) {
                speichern->Fehler = std::move(gespeichert).error();
            }
        } catch (...) {
            speichern->Fehler = Describe(std::current_exception());
        }
        speichern->Fertig.store(true, std::memory_order_release);
        FrameAlarm::Ring();
    };
    if (auto started =
            StartDetachedWorker("Merkdatei", std::move(arbeit), "Merkdatei-Thread nicht benennbar: ", kontext);
        !started) {
        speichern->Fehler = std::move(started).error();
        speichern->Fertig.store(true, std::memory_order_release);
    }
    return speichern;
}

void VideoDownloader::EntferneAlteDatei(const std::string& videosVerzeichnis, int slot, const std::string& alterName) {
    if (!IstSichererDateiname(alterName)) {
        Log::Error(
            Format("Unsicherer alter Dateiname in der Merkdatei übersprungen (Slot {0}): '{1}'", slot, alterName),
            this);
        return;
    }
    std::error_code ec;
    fs::remove(fs::path(videosVerzeichnis) / alterName, ec);
    if (ec) {
        Log::Warning("Alte Videodatei nicht löschbar: " + ec.message(), this);
    }
}

Routine VideoDownloader::ScheitereSlot(SyncLauf& lauf, const VideoManifest::Slot& slot, const SlotVersuch& versuch,
                                       std::string fehlertext) {
    lauf.alleDa = false;
    lauf.rat = std::max(lauf.rat, versuch.cause.Advises());
    UpdateStatusText("Fehler beim Laden von " + (slot.label.empty() ? Format("Slot {0}", slot.slot) : slot.label));
    co_await Report(lauf.erlebnisKennung, slot.slot, "failed", 0, versuch.dauerMs, std::move(fehlertext));
    co_await RealSeconds{3.0};
}

Routine VideoDownloader::SchliesseLaufAb(const SyncLauf& lauf) {
    _isDownloading = false;
    StopPing();
    if (lauf.alleDa) {
        UpdateStatusText("Alle Videos geladen!");
        PlaySuccessSound();
        co_await RealSeconds{1.0};
        DestroyDownloadUI();
        co_return;
    }
    switch (lauf.rat) {
        case FailureCause::Advice::Network:
            UpdateStatusText("Videos konnten nicht geladen werden — bitte WLAN prüfen");
            break;
        case FailureCause::Advice::Server:
            UpdateStatusText("Videos konnten nicht geladen werden — Fehler am Server, bitte Betreuer fragen");
            break;
        case FailureCause::Advice::Access:
            UpdateStatusText("Videos konnten nicht geladen werden — Zugang verweigert, bitte Betreuer fragen");
            break;
        case FailureCause::Advice::Storage:
            UpdateStatusText("Videos konnten nicht geladen werden — bitte Speicher prüfen");
            break;
    }
}

}  // namespace obl
