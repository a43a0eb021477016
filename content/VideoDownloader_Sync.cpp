// VideoDownloader: the sync run. It brings one experience's stock up to the
// server manifest: plan what is missing or outdated, load each slot with
// retries and growing pauses, record and report each outcome, and tell the
// caller whether the stock is complete. Offline it judges the local stock.

#include <algorithm>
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

#include "content/ManifestSaver.h"
#include "content/VideoDownloader.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

/// Runs its action when the scope ends, however it ends.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : _f(std::move(f)) {}
    ~ScopeExit() { _f(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F _f;
};

/// What makes a server entry unusable before anything is loaded for it.
enum class Defect { None, UnsafeName, DuplicateSlot, DuplicateName };

/// One entry of the slot list with what, if anything, bars it.
struct PlannedSlot {
    VideoManifest::Slot slot;
    Defect defect = Defect::None;
};

/// The slot list with its bars, and what is to be loaded of it.
struct LoadPlan {
    std::vector<PlannedSlot> slots;
    int ladeGesamt = 0;
    std::int64_t gesamtBytesZuLaden = 0;
};

/// The manifest's entries that take part (an empty file name leaves an entry
/// out entirely), each with its bar. A slot number or file name that two
/// entries share leaves no way to tell which one the server means: the local
/// manifest keeps one entry per slot, and a folder one file per name, so
/// every entry that takes part in a repetition is refused.
std::vector<PlannedSlot> SlotList(const VideoManifest& manifest, bool (*istSicher)(std::string_view)) {
    std::map<std::int32_t, int> nummern;
    std::map<std::string, int> namen;
    std::vector<PlannedSlot> slots;
    for (const auto& s : manifest.slots) {
        if (!s.fileName.empty()) {
            ++nummern[s.slot];
            ++namen[s.fileName];
            slots.push_back({s});
        }
    }
    for (auto& g : slots) {
        if (!istSicher(g.slot.fileName)) {
            g.defect = Defect::UnsafeName;
        } else if (nummern[g.slot.slot] > 1) {
            g.defect = Defect::DuplicateSlot;
        } else if (namen[g.slot.fileName] > 1) {
            g.defect = Defect::DuplicateName;
        }
    }
    return slots;
}

/// The error logged for an entry refused for `defect`.
std::string_view DefectMessage(Defect defect) {
    switch (defect) {
        case Defect::UnsafeName:
            return "Unsicherer Dateiname vom Server übersprungen (Slot {0}): '{1}'";
        case Defect::DuplicateSlot:
            return "Doppelte Slotnummer vom Server übersprungen (Slot {0}): '{1}'";
        case Defect::DuplicateName:
            return "Doppelter Dateiname vom Server übersprungen (Slot {0}): '{1}'";
        case Defect::None:
            break;
    }
    return {};
}

/// `a` + `b`, held at the int64 range: sizes are the server's numbers, and
/// their sum must not overflow whatever they claim.
std::int64_t SaturatingSum(std::int64_t a, std::int64_t b) {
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
bool IsUpToDate(const VideoManifest::Slot& slot, const fs::path& zielPfad, const LocalManifest& lokal,
                bool (*istSicher)(std::string_view)) {
    const std::optional<std::string> gemerkt = lokal.GetFileName(slot.slot);
    std::error_code ec;
    return gemerkt && istSicher(*gemerkt) && fs::is_regular_file(zielPfad, ec) &&
           lokal.GetHash(slot.slot) == slot.sha256;
}

/// The entry of `slot`, if there is one.
std::optional<LocalManifest::Entry> EntryOf(const LocalManifest& lokal, int slot) {
    for (const auto& e : lokal.entries) {
        if (e.slot == slot) {
            return e;
        }
    }
    return std::nullopt;
}

/// Puts `slot`'s entry back as it was: `vorher`, or none.
void RestoreEntry(LocalManifest& lokal, int slot, const std::optional<LocalManifest::Entry>& vorher) {
    if (vorher) {
        lokal.Set(slot, vorher->sha256, vorher->fileName);
        return;
    }
    std::erase_if(lokal.entries, [slot](const LocalManifest::Entry& e) { return e.slot == slot; });
}

/// Whether an entry of `lokal` names the file `name`.
bool NamesFile(const LocalManifest& lokal, std::string_view name) {
    return std::any_of(lokal.entries.begin(), lokal.entries.end(),
                       [name](const LocalManifest::Entry& e) { return e.fileName == name; });
}

/// Which slots are to be loaded and how many bytes they claim together.
LoadPlan PlanLoads(const VideoManifest& manifest, const std::string& videosVerzeichnis, const LocalManifest& lokal,
                   bool (*istSicher)(std::string_view)) {
    LoadPlan plan{SlotList(manifest, istSicher)};
    for (const auto& g : plan.slots) {
        if (g.defect == Defect::None &&
            !IsUpToDate(g.slot, fs::path(videosVerzeichnis) / g.slot.fileName, lokal, istSicher)) {
            ++plan.ladeGesamt;
            plan.gesamtBytesZuLaden = SaturatingSum(plan.gesamtBytesZuLaden, g.slot.sizeBytes);
        }
    }
    return plan;
}

}  // namespace

/// The verdict of a slot's last attempt.
struct VideoDownloader::SlotAttempt {
    bool success = false;
    std::int64_t bytes = 0;
    std::int64_t dauerMs = 0;
    FailureCause cause;
};

/// The working values of one sync run; they live in its frame.
struct VideoDownloader::SyncRun {
    /// An accepted slot whose record is not known to be on disk yet.
    struct Unconfirmed {
        /// The first state of the local manifest that records it.
        std::uint64_t version = 0;
        VideoManifest::Slot slot;
        SlotAttempt attempt;
        /// Its entry before, put back when its record cannot be saved.
        std::optional<LocalManifest::Entry> previousEntry;
        /// What it added to bytesBisher.
        std::int64_t counted = 0;
        /// The file of the version it replaced, deleted once the record is
        /// on disk: until then the manifest on disk still names it.
        std::optional<std::string> oldFile;
    };

    std::string erlebnisKennung;
    std::string videosVerzeichnis;
    std::string localManifestPfad;
    /// The newest state, every accepted slot in it; on disk as far as
    /// `saver` has got.
    LocalManifest localManifest;
    std::optional<ManifestSaver> saver;
    /// The number of the newest state handed to `saver`.
    std::uint64_t version = 0;
    std::vector<Unconfirmed> unconfirmed;
    int ladeGesamt = 0;
    std::int64_t gesamtBytesZuLaden = 0;
    int ladeIndex = 0;
    std::int64_t bytesBisher = 0;
    bool alleDa = true;
    /// The display's advice for the worst failure so far.
    FailureCause::Advice advice = FailureCause::Advice::Network;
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
    const ScopeExit aufraeumen([selbst, vorher] {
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
    SyncRun lauf;
    lauf.erlebnisKennung = erlebnisKennung;
    lauf.videosVerzeichnis = VerzeichnisFuer(erlebnisKennung);
    if (!CreateVideoFolder(lauf.videosVerzeichnis)) {
        onComplete(false);
        co_return;
    }
    if (erlebnisKennung == ErlebnisMitAltbestand) {
        ZieheAltbestandUm(WurzelVerzeichnis(), lauf.videosVerzeichnis);
    }
    lauf.localManifestPfad = (fs::path(lauf.videosVerzeichnis) / MerkdateiName).string();
    lauf.localManifest = LocalManifest::Load(lauf.localManifestPfad);
    lauf.saver.emplace(lauf.localManifestPfad, this);
    ShowRunStart();

    // C: the server manifest.
    std::optional<VideoManifest> manifest;
    Routine holen =
        FetchManifest(erlebnisKennung, [&manifest](std::optional<VideoManifest> m) { manifest = std::move(m); });
    co_await std::move(holen);

    // D: offline, the local stock decides.
    if (!manifest) {
        onComplete(JudgeWithoutManifest(lauf));
        co_return;
    }

    // E: planning.
    const LoadPlan plan = PlanLoads(*manifest, lauf.videosVerzeichnis, lauf.localManifest, &IstSichererDateiname);
    lauf.ladeGesamt = plan.ladeGesamt;
    lauf.gesamtBytesZuLaden = plan.gesamtBytesZuLaden;

    // F: the slots, one after the other.
    for (const auto& [slot, defect] : plan.slots) {
        if (defect != Defect::None) {
            Log::Error(Format(DefectMessage(defect), slot.slot, slot.fileName), this);
            lauf.alleDa = false;
            continue;
        }
        const std::string zielPfad = (fs::path(lauf.videosVerzeichnis) / slot.fileName).string();
        if (!IsUpToDate(slot, zielPfad, lauf.localManifest, &IstSichererDateiname)) {
            co_await LoadSlot(lauf, slot, zielPfad);
        }
    }
    co_await AwaitManifestOnDisk(lauf);

    // G: the end.
    co_await FinishRun(lauf);
    onComplete(lauf.alleDa);
}

bool VideoDownloader::CreateVideoFolder(const std::string& videosVerzeichnis) {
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

void VideoDownloader::ShowRunStart() {
    _isDownloading = true;
    CreateDownloadUI();
    UpdateStatusText("Prüfe Videostand...");
    UpdateOverallText(0, 0, std::nullopt);
    _pingSuspended = false;
    _pingRoutine = StartRoutine(PingLoop());
}

bool VideoDownloader::JudgeWithoutManifest(const SyncRun& lauf) {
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

Routine VideoDownloader::LoadSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const std::string& zielPfad) {
    ++lauf.ladeIndex;
    UpdateOverallText(lauf.ladeIndex, lauf.ladeGesamt, slot.label);
    UpdateGesamtFortschritt(lauf.bytesBisher, lauf.gesamtBytesZuLaden);
    const std::string videoLabel = Format(De(), "Video {0} von {1}", lauf.ladeIndex, lauf.ladeGesamt);
    SlotAttempt versuch;
    _pingSuspended = false;

    co_await AttemptSlot(lauf, slot, zielPfad, videoLabel, versuch);
    _phase = SyncPhase::Recording;
    if (versuch.success) {
        co_await AcceptSlot(lauf, slot, versuch);
    } else {
        // The operator reads the last attempt's cause in the report; the
        // attempts count alone says nothing about what to mend.
        std::string fehlertext =
            Format("Download fehlgeschlagen nach {0} Versuchen", static_cast<std::int64_t>(maxRetries) + 1);
        if (versuch.cause.kind != FailureCause::Kind::None) {
            fehlertext += ": " + versuch.cause.Text();
        }
        co_await FailSlot(lauf, slot, versuch, std::move(fehlertext));
    }
}

Routine VideoDownloader::AttemptSlot(const SyncRun& lauf, const VideoManifest::Slot& slot, const std::string& zielPfad,
                                     const std::string& videoLabel, SlotAttempt& versuch) {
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

Routine VideoDownloader::AcceptSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch) {
    // What the saves of earlier slots came to is acted on before this slot
    // is recorded, so a failed one is told in the order of the slots.
    co_await SettleSaves(lauf, slot.fileName);

    // The record is on its way to the disk, not on it: the run reports and
    // goes on while the worker flushes, and waits for the last flush before
    // its verdict (AwaitManifestOnDisk). An interrupted run thus loses the slot
    // in transfer and, besides it, only slots accepted while a flush was in
    // progress (with videos that take longer to transfer than a flush, none);
    // their files lie in place, and the next run loads them again.
    const std::optional<std::string> alterName = lauf.localManifest.GetFileName(slot.slot);
    SyncRun::Unconfirmed neu{++lauf.version, slot, versuch, EntryOf(lauf.localManifest, slot.slot), 0, std::nullopt};
    lauf.localManifest.Set(slot.slot, slot.sha256, slot.fileName);
    lauf.saver->Request(lauf.localManifest, neu.version);

    const std::int64_t vorher = lauf.bytesBisher;
    lauf.bytesBisher = SaturatingSum(lauf.bytesBisher, slot.sizeBytes);
    neu.counted = lauf.bytesBisher - vorher;
    UpdateGesamtFortschritt(lauf.bytesBisher, lauf.gesamtBytesZuLaden);
    if (alterName && !alterName->empty() && *alterName != slot.fileName) {
        if (IstSichererDateiname(*alterName)) {
            neu.oldFile = *alterName;
        } else {
            Log::Error(Format("Unsicherer alter Dateiname in der Merkdatei übersprungen (Slot {0}): '{1}'", slot.slot,
                              *alterName),
                       this);
        }
    }
    lauf.unconfirmed.push_back(std::move(neu));
    co_await Report(lauf.erlebnisKennung, slot.slot, "done", versuch.bytes, versuch.dauerMs, std::nullopt);
}

Routine VideoDownloader::SettleSaves(SyncRun& lauf, std::string_view eingetroffen) {
    const std::uint64_t durable = lauf.saver->Durable();
    std::optional<ManifestSaver::Failure> fehler = lauf.saver->TakeFailure();
    std::vector<SyncRun::Unconfirmed> offen;
    std::vector<SyncRun::Unconfirmed> gescheitert;
    for (auto& u : lauf.unconfirmed) {
        if (u.version <= durable) {
            // A file the run has put in place since (another slot's new
            // name, or the one just verified) is no old version any more.
            if (u.oldFile && *u.oldFile != eingetroffen && !NamesFile(lauf.localManifest, *u.oldFile)) {
                RemoveOldFile(lauf.videosVerzeichnis, *u.oldFile);
            }
        } else if (fehler && u.version <= fehler->version) {
            gescheitert.push_back(std::move(u));
        } else {
            offen.push_back(std::move(u));
        }
    }
    lauf.unconfirmed = std::move(offen);
    if (!fehler) {
        co_return;
    }

    // Full storage or a lost permission must not end the run without its
    // clean-up: the files lie in place but are not recorded, so their slots
    // count as failed and the next run loads them again. Their old files
    // stay, because the manifest on disk still names them, and no later
    // save records them.
    Log::Error("Lokales Manifest nicht speicherbar: " + fehler->reason, this);
    _pingSuspended = true;
    PlayErrorSound();
    lauf.advice = std::max(lauf.advice, FailureCause::Advice::Storage);
    for (auto it = gescheitert.rbegin(); it != gescheitert.rend(); ++it) {
        RestoreEntry(lauf.localManifest, it->slot.slot, it->previousEntry);
        lauf.bytesBisher -= it->counted;
    }
    if (!lauf.unconfirmed.empty()) {
        lauf.saver->Request(lauf.localManifest, ++lauf.version);
    }
    for (const auto& g : gescheitert) {
        co_await FailSlot(lauf, g.slot, g.attempt, "Lokales Manifest nicht speicherbar");
    }
}

Routine VideoDownloader::AwaitManifestOnDisk(SyncRun& lauf) {
    // A run that says its stock is complete has it on disk.
    if (!lauf.unconfirmed.empty()) {
        _phase = SyncPhase::Recording;
    }
    while (!lauf.unconfirmed.empty()) {
        const ManifestSaver* saver = &*lauf.saver;
        Until ruhig{[saver] { return saver->Idle(); }};
        co_await ruhig;
        co_await SettleSaves(lauf, {});
    }
}

void VideoDownloader::RemoveOldFile(const std::string& videosVerzeichnis, const std::string& alterName) {
    std::error_code ec;
    fs::remove(fs::path(videosVerzeichnis) / alterName, ec);
    if (ec) {
        Log::Warning("Alte Videodatei nicht löschbar: " + ec.message(), this);
    }
}

Routine VideoDownloader::FailSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch,
                                  std::string fehlertext) {
    lauf.alleDa = false;
    lauf.advice = std::max(lauf.advice, versuch.cause.Advises());
    UpdateStatusText("Fehler beim Laden von " + (slot.label.empty() ? Format("Slot {0}", slot.slot) : slot.label));
    co_await Report(lauf.erlebnisKennung, slot.slot, "failed", 0, versuch.dauerMs, std::move(fehlertext));
    co_await RealSeconds{3.0};
}

Routine VideoDownloader::FinishRun(const SyncRun& lauf) {
    _isDownloading = false;
    StopPing();
    if (lauf.alleDa) {
        UpdateStatusText("Alle Videos geladen!");
        PlaySuccessSound();
        co_await RealSeconds{1.0};
        DestroyDownloadUI();
        co_return;
    }
    switch (lauf.advice) {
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
