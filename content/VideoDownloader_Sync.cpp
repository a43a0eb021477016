// VideoDownloader: the sync run. It brings one experience's stock up to the
// server manifest: plan what is missing or outdated, load each slot with
// retries and growing pauses, record and report each outcome, and tell the
// caller whether the stock is complete. Offline it judges the local stock.

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"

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

/// What the server may call a file: everything but the empty name takes part.
std::vector<VideoManifest::Slot> BenannteSlots(const VideoManifest& manifest) {
    std::vector<VideoManifest::Slot> slots;
    for (const auto& s : manifest.slots) {
        if (!s.fileName.empty()) {
            slots.push_back(s);
        }
    }
    return slots;
}

/// What makes a server entry unusable before anything is loaded for it.
enum class Mangel { Keiner, UnsichererName, DoppelteNummer, DoppelterName };

/// Per entry of `slots`, why it cannot be loaded. A slot number or file name
/// that two entries share leaves no way to tell which one the server means:
/// the local manifest keeps one entry per slot, and a folder one file per
/// name, so every entry that takes part in a repetition is refused.
std::vector<Mangel> Maengel(const std::vector<VideoManifest::Slot>& slots,
                            const std::function<bool(std::string_view)>& istSicher) {
    std::map<std::int32_t, int> nummern;
    std::map<std::string, int> namen;
    for (const auto& s : slots) {
        ++nummern[s.slot];
        ++namen[s.fileName];
    }
    std::vector<Mangel> maengel;
    maengel.reserve(slots.size());
    for (const auto& s : slots) {
        if (!istSicher(s.fileName)) {
            maengel.push_back(Mangel::UnsichererName);
        } else if (nummern[s.slot] > 1) {
            maengel.push_back(Mangel::DoppelteNummer);
        } else if (namen[s.fileName] > 1) {
            maengel.push_back(Mangel::DoppelterName);
        } else {
            maengel.push_back(Mangel::Keiner);
        }
    }
    return maengel;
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
/// remembered digest stands for the file; no file is hashed for this.
bool IstAktuell(const VideoManifest::Slot& slot, const fs::path& zielPfad, const LocalManifest& lokal) {
    std::error_code ec;
    return fs::is_regular_file(zielPfad, ec) && lokal.GetHash(slot.slot) == slot.sha256;
}

}  // namespace

Routine VideoDownloader::EnsureVideosExist(std::string erlebnisKennung, std::function<void(bool)> onComplete) {
    s_laeuftDownload = true;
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
        std::string grund = "unbekannter Fehler";
        try {
            throw;
        } catch (const std::exception& e) {
            grund = e.what();
        } catch (...) {
        }
        Log::Error("Synchronisierung abgebrochen: " + grund, this);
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
    const std::string videosVerzeichnis = VerzeichnisFuer(erlebnisKennung);
    // Read-only storage or a file in the folder's place: nothing can be
    // stored, and the visitor must see that rather than an empty view.
    if (std::error_code ec; !fs::create_directories(videosVerzeichnis, ec) && ec) {
        Log::Error("Videoordner '" + videosVerzeichnis + "' nicht anlegbar: " + ec.message(), this);
        CreateDownloadUI();
        UpdateStatusText("Videos können nicht gespeichert werden — bitte Speicher prüfen");
        PlayErrorSound();
        onComplete(false);
        co_return;
    }
    if (erlebnisKennung == ErlebnisMitAltbestand) {
        ZieheAltbestandUm(WurzelVerzeichnis(), videosVerzeichnis);
    }
    const std::string localManifestPfad = (fs::path(videosVerzeichnis) / MerkdateiName).string();
    LocalManifest localManifest = LocalManifest::Load(localManifestPfad);

    _isDownloading = true;
    CreateDownloadUI();
    UpdateStatusText("Prüfe Videostand...");
    UpdateOverallText(0, 0, std::nullopt);
    _pingSuspended = false;
    _pingRoutine = StartRoutine(PingLoop());

    // C: the server manifest.
    std::optional<VideoManifest> manifest;
    co_await FetchManifest(erlebnisKennung, [&manifest](std::optional<VideoManifest> m) { manifest = std::move(m); });

    // D: offline, the local stock decides.
    if (!manifest) {
        const bool vollstaendig = HatVollstaendigenLokalenStand(videosVerzeichnis, localManifest);
        _isDownloading = false;
        StopPing();
        if (vollstaendig) {
            DestroyDownloadUI();
        } else {
            UpdateStatusText("Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.");
        }
        onComplete(vollstaendig);
        co_return;
    }

    // E: planning.
    const std::vector<VideoManifest::Slot> slots = BenannteSlots(*manifest);
    const std::vector<Mangel> maengel = Maengel(slots, &IstSichererDateiname);
    std::vector<const VideoManifest::Slot*> zuLadendeSlots;
    std::int64_t gesamtBytesZuLaden = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& s = slots[i];
        if (maengel[i] != Mangel::Keiner) {
            continue;
        }
        if (IstAktuell(s, fs::path(videosVerzeichnis) / s.fileName, localManifest)) {
            continue;
        }
        zuLadendeSlots.push_back(&s);
        gesamtBytesZuLaden = SaettigendeSumme(gesamtBytesZuLaden, s.sizeBytes);
    }
    const int ladeGesamt = static_cast<int>(zuLadendeSlots.size());
    int ladeIndex = 0;
    std::int64_t bytesBisher = 0;
    bool alleDa = true;

    // F: the slots, one after the other.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& slot = slots[i];
        if (maengel[i] != Mangel::Keiner) {
            Log::Error(Format(Meldung(maengel[i]), slot.slot, slot.fileName), this);
            alleDa = false;
            continue;
        }
        const std::string zielPfad = (fs::path(videosVerzeichnis) / slot.fileName).string();
        if (IstAktuell(slot, zielPfad, localManifest)) {
            continue;
        }

        ++ladeIndex;
        UpdateOverallText(ladeIndex, ladeGesamt, slot.label);
        UpdateGesamtFortschritt(bytesBisher, gesamtBytesZuLaden);
        const std::string videoLabel = Format(De(), "Video {0} von {1}", ladeIndex, ladeGesamt);
        bool success = false;
        std::int64_t bytes = 0;
        std::int64_t dauerMs = 0;
        _pingSuspended = false;

        // 64 bits: a huge maxRetries must neither overflow the count nor the
        // attempts text.
        for (std::int64_t attempt = 0; attempt <= maxRetries; ++attempt) {
            if (attempt > 0) {
                UpdateStatusText(Format("Erneuter Versuch ({0}/{1})...", attempt, maxRetries));
                co_await RealSeconds{std::pow(2.0, static_cast<double>(attempt))};
            }
            _pingSuspended = false;
            co_await DownloadWithResume(slot.url, zielPfad, slot.sizeBytes, slot.sha256, bytesBisher,
                                        gesamtBytesZuLaden, videoLabel, [&](bool s, std::int64_t b, std::int64_t d) {
                                            success = s;
                                            bytes = b;
                                            dauerMs = d;
                                        });
            if (success) {
                break;
            }
            _pingSuspended = true;
            PlayErrorSound();
        }

        std::string fehlertext =
            Format("Download fehlgeschlagen nach {0} Versuchen", static_cast<std::int64_t>(maxRetries) + 1);
        if (success) {
            const std::optional<std::string> alterName = localManifest.GetFileName(slot.slot);
            // Full storage or a lost permission must not end the run without
            // its clean-up: the file lies in place but is not recorded, so the
            // slot counts as failed and the next run loads it again. The old
            // file stays, because the manifest on disk still names it. The
            // entry joins the run's manifest only once it is on disk, or the
            // next slot's save would record this one as done.
            LocalManifest neu = localManifest;
            neu.Set(slot.slot, slot.sha256, slot.fileName);
            std::optional<std::string> speicherFehler;
            try {
                neu.Save(localManifestPfad);
            } catch (const std::exception& e) {
                speicherFehler = e.what();
            }
            if (!speicherFehler) {
                localManifest = std::move(neu);
                bytesBisher = SaettigendeSumme(bytesBisher, slot.sizeBytes);
                UpdateGesamtFortschritt(bytesBisher, gesamtBytesZuLaden);
                if (alterName && !alterName->empty() && *alterName != slot.fileName) {
                    if (IstSichererDateiname(*alterName)) {
                        std::error_code ec;
                        fs::remove(fs::path(videosVerzeichnis) / *alterName, ec);
                        if (ec) {
                            Log::Warning("Alte Videodatei nicht löschbar: " + ec.message(), this);
                        }
                    } else {
                        Log::Error(Format("Unsicherer alter Dateiname in der Merkdatei übersprungen (Slot {0}): '{1}'",
                                          slot.slot, *alterName),
                                   this);
                    }
                }
                co_await Report(erlebnisKennung, slot.slot, "done", bytes, dauerMs, std::nullopt);
                continue;
            }
            Log::Error("Lokales Manifest nicht speicherbar: " + *speicherFehler, this);
            _pingSuspended = true;
            PlayErrorSound();
            fehlertext = "Lokales Manifest nicht speicherbar";
        }

        alleDa = false;
        UpdateStatusText("Fehler beim Laden von " + (slot.label.empty() ? Format("Slot {0}", slot.slot) : slot.label));
        co_await Report(erlebnisKennung, slot.slot, "failed", 0, dauerMs, fehlertext);
        co_await RealSeconds{3.0};
    }

    // G: the end.
    _isDownloading = false;
    StopPing();
    if (alleDa) {
        UpdateStatusText("Alle Videos geladen!");
        PlaySuccessSound();
        co_await RealSeconds{1.0};
        DestroyDownloadUI();
    } else {
        UpdateStatusText("Videos konnten nicht geladen werden — bitte WLAN prüfen");
    }
    onComplete(alleDa);
}

}  // namespace obl
