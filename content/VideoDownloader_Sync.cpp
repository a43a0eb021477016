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

#include "base/ScopeExit.h"
#include "content/ManifestSaver.h"
#include "content/ReportOutbox.h"
#include "content/VideoDownloader.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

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
/// they refuse is no stock, whatever lies under the server's name. A file of
/// the wrong size (emptied, cut short by a power cut) is no stock either: its
/// size costs a stat, and the record cannot vouch for it.
bool IsUpToDate(const VideoManifest::Slot& slot, const fs::path& zielPfad, const LocalManifest& lokal,
                bool (*istSicher)(std::string_view)) {
    const std::optional<std::string> gemerkt = lokal.GetFileName(slot.slot);
    std::error_code ec;
    if (!gemerkt || !istSicher(*gemerkt) || !fs::is_regular_file(zielPfad, ec) ||
        lokal.GetHash(slot.slot) != slot.sha256) {
        return false;
    }
    const auto groesse = fs::file_size(zielPfad, ec);
    return !ec && static_cast<std::int64_t>(groesse) == slot.sizeBytes;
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

/// Bytes in the file at `pfad`, 0 when there is none.
std::int64_t PartialFileSize(const std::string& pfad) {
    std::error_code ec;
    const auto groesse = fs::file_size(pfad, ec);
    return ec ? 0 : static_cast<std::int64_t>(groesse);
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
        VideoManifest::Slot slot;
        SlotAttempt attempt;
        /// Its entry before, put back when its record cannot be saved.
        std::optional<LocalManifest::Entry> previousEntry;
        /// What it added to bytesBisher.
        std::int64_t counted = 0;
        /// The file of the version it replaced, deleted once the record is
        /// on disk: until then the manifest on disk still names it.
        std::optional<std::string> oldFile;
        /// Reports the slot done as soon as its record is on disk, while the
        /// next slot loads (ReportWhenRecorded).
        RoutineHandle recorder;
        /// Set by the recorder when the record could not be saved.
        std::optional<std::string> saveFailure;
    };

    SyncRun() = default;
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;
    /// A run that ends early takes its recorder with it: it refers to the run.
    ~SyncRun() {
        if (unconfirmed) {
            unconfirmed->recorder.Stop();
        }
    }

    std::string erlebnisKennung;
    std::string videosVerzeichnis;
    std::string localManifestPfad;
    /// The newest state, every accepted slot in it; on disk but for
    /// `unconfirmed`.
    LocalManifest localManifest;
    std::optional<ManifestSaver> saver;
    /// The number of the newest state handed to `saver`.
    std::uint64_t version = 0;
    /// The one accepted slot the manifest on disk may lack: the next slot is
    /// put in place only once this one's record is on disk or has failed.
    std::optional<Unconfirmed> unconfirmed;
    int ladeGesamt = 0;
    std::int64_t gesamtBytesZuLaden = 0;
    int ladeIndex = 0;
    std::int64_t bytesBisher = 0;
    bool alleDa = true;
    /// The display's advice for the worst failure so far.
    FailureCause::Advice advice = FailureCause::Advice::Network;
    /// Set once a slot found the storage full: the rest fail at once.
    std::optional<FailureCause> storageFull;
    /// Reports the server did not take; loaded once it answered the manifest.
    std::optional<ReportOutbox> outbox;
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
    if (!PrepareStore(lauf, erlebnisKennung)) {
        onComplete(false);
        co_return;
    }
    // The next slot's transfer runs while the record of the slot before it
    // is saved; its verified file waits for that record before it goes in
    // place, so the disk is never more than one slot behind.
    _beforePlacing = [this, &lauf] { return SettleRecord(lauf); };
    const ScopeExit ohneRun([this] { _beforePlacing = nullptr; });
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

    // The server is there: what earlier runs could not tell it goes first.
    lauf.outbox.emplace(ReportOutbox::Load(engine().persistentDataPath, this));
    _outbox = &*lauf.outbox;
    const ScopeExit ohneAusgang([this] { _outbox = nullptr; });
    co_await SendOutbox();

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
    // A run that says its stock is complete has it on disk.
    co_await SettleRecord(lauf);

    // G: the end.
    co_await FinishRun(lauf);
    onComplete(lauf.alleDa);
}

bool VideoDownloader::PrepareStore(SyncRun& lauf, const std::string& erlebnisKennung) {
    lauf.erlebnisKennung = erlebnisKennung;
    lauf.videosVerzeichnis = VerzeichnisFuer(erlebnisKennung);
    if (!CreateVideoFolder(lauf.videosVerzeichnis)) {
        return false;
    }
    if (erlebnisKennung == ErlebnisMitAltbestand) {
        ZieheAltbestandUm(WurzelVerzeichnis(), lauf.videosVerzeichnis);
    }
    lauf.localManifestPfad = (fs::path(lauf.videosVerzeichnis) / MerkdateiName).string();
    // What a save left behind is a crash's, or that of a run that has just
    // ended and whose last save still writes: losing that one costs nothing,
    // since this run records a newer state.
    LocalManifest::RemoveStaleTempFiles(lauf.localManifestPfad);
    lauf.localManifest = LocalManifest::Load(lauf.localManifestPfad);
    lauf.saver.emplace(lauf.localManifestPfad, this);
    return true;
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
    if (lauf.storageFull) {
        // The storage was found full: nothing more fits, and trying costs
        // the visitor retries and pauses for every slot.
        versuch.cause = *lauf.storageFull;
        co_await SettleRecord(lauf);
        co_await FailSlot(lauf, slot, versuch);
        co_return;
    }

    co_await AdoptFileInPlace(slot, zielPfad, videoLabel, versuch);
    if (versuch.success) {
        co_await SettleRecord(lauf);
        AcceptSlot(lauf, slot, versuch);
        co_return;
    }
    co_await AttemptSlot(lauf, slot, zielPfad, videoLabel, versuch);
    _phase = SyncPhase::Recording;
    if (versuch.success) {
        AcceptSlot(lauf, slot, versuch);
        co_return;
    }
    // The slot before it is told first: reports go out in the slots' order.
    co_await SettleRecord(lauf);
    co_await FailSlot(lauf, slot, versuch);
    if (versuch.cause.kind == FailureCause::Kind::StorageFull) {
        lauf.storageFull = versuch.cause;
    }
}

Routine VideoDownloader::AdoptFileInPlace(const VideoManifest::Slot& slot, const std::string& zielPfad,
                                          const std::string& videoLabel, SlotAttempt& versuch) {
    // A run that died between a file's rename and its record left the file
    // complete under its name: its digest proves it, and costs a read
    // instead of the whole transfer. Without a digest nothing can.
    std::error_code ec;
    if (slot.sha256.empty() || !fs::is_regular_file(zielPfad, ec)) {
        co_return;
    }
    const auto groesse = fs::file_size(zielPfad, ec);
    if (ec || static_cast<std::int64_t>(groesse) != slot.sizeBytes) {
        co_return;
    }
    const double startzeit = engine().time().realtimeSinceStartup;
    HashErgebnis ergebnis = HashErgebnis::Unklar;
    Routine pruefen = PruefeHash(zielPfad, slot.sha256, videoLabel, [&ergebnis](HashErgebnis e) { ergebnis = e; });
    co_await std::move(pruefen);
    if (ergebnis == HashErgebnis::Ok) {
        Log::Info(Format("Vollständige Datei ohne Eintrag übernommen (Slot {0}): '{1}'", slot.slot, slot.fileName),
                  this);
        versuch = {true, slot.sizeBytes, DurationMsSince(startzeit), {}};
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
        if (versuch.cause.kind == FailureCause::Kind::StorageFull) {
            // No pause frees space; the operator learns what did fit.
            versuch.bytes = PartialFileSize(zielPfad + std::string(StoreNames::PartialSuffix));
            co_return;
        }
    }
}

void VideoDownloader::AcceptSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch) {
    // The record goes to the disk while the next slot loads; its "done" goes
    // out once it is there (SettleRecord).
    const std::optional<std::string> alterName = lauf.localManifest.GetFileName(slot.slot);
    SyncRun::Unconfirmed neu{slot, versuch, EntryOf(lauf.localManifest, slot.slot), 0, std::nullopt, {}, std::nullopt};
    lauf.localManifest.Set(slot.slot, slot.sha256, slot.fileName);
    lauf.saver->Request(lauf.localManifest, ++lauf.version);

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
    lauf.unconfirmed = std::move(neu);
    lauf.unconfirmed->recorder = StartRoutine(ReportWhenRecorded(lauf));
}

Routine VideoDownloader::ReportWhenRecorded(SyncRun& lauf) {
    const ManifestSaver* saver = &*lauf.saver;
    Until ruhig{[saver] { return saver->Idle(); }};
    co_await ruhig;
    SyncRun::Unconfirmed& offen = *lauf.unconfirmed;
    if (std::optional<ManifestSaver::Failure> fehler = lauf.saver->TakeFailure()) {
        // The run fails the slot before the next one goes in place.
        offen.saveFailure = std::move(fehler->reason);
        co_return;
    }
    // A file the run has put in place since (another slot's new name) is no
    // old version any more.
    if (offen.oldFile && !NamesFile(lauf.localManifest, *offen.oldFile)) {
        RemoveOldFile(lauf.videosVerzeichnis, *offen.oldFile);
    }
    co_await Report(lauf.erlebnisKennung, offen.slot.slot, "done", offen.attempt.bytes, offen.attempt.dauerMs,
                    std::nullopt, std::nullopt);
}

Routine VideoDownloader::SettleRecord(SyncRun& lauf) {
    if (!lauf.unconfirmed) {
        co_return;
    }
    const SyncPhase vorher = _phase;
    _phase = SyncPhase::Recording;
    const RoutineHandle recorder = lauf.unconfirmed->recorder;
    co_await recorder;
    _phase = vorher;
    SyncRun::Unconfirmed offen = std::move(*lauf.unconfirmed);
    lauf.unconfirmed.reset();

    if (offen.saveFailure) {
        // Full storage or a lost permission must not end the run without its
        // clean-up: the file lies in place but is not recorded, so the slot
        // counts as failed. Its old file stays, because the manifest on disk
        // still names it.
        Log::Error("Lokales Manifest nicht speicherbar: " + *offen.saveFailure, this);
        _pingSuspended = true;
        PlayErrorSound();
        RestoreEntry(lauf.localManifest, offen.slot.slot, offen.previousEntry);
        lauf.bytesBisher -= offen.counted;
        offen.attempt.bytes = 0;
        offen.attempt.cause = {FailureCause::Kind::Storage, "Lokales Manifest nicht speicherbar"};
        co_await FailSlot(lauf, offen.slot, offen.attempt);
    }
}

void VideoDownloader::RemoveOldFile(const std::string& videosVerzeichnis, const std::string& alterName) {
    std::error_code ec;
    fs::remove(fs::path(videosVerzeichnis) / alterName, ec);
    if (ec) {
        Log::Warning("Alte Videodatei nicht löschbar: " + ec.message(), this);
    }
}

Routine VideoDownloader::FailSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch) {
    lauf.alleDa = false;
    lauf.advice = std::max(lauf.advice, versuch.cause.Advises());
    UpdateStatusText("Fehler beim Laden von " + (slot.label.empty() ? Format("Slot {0}", slot.slot) : slot.label));
    // The error is the one text that anything reading the reports matches;
    // the operator reads what to mend in the cause beside it.
    std::string fehlertext =
        Format("Download fehlgeschlagen nach {0} Versuchen", static_cast<std::int64_t>(maxRetries) + 1);
    std::optional<std::string> ursache;
    if (versuch.cause.kind != FailureCause::Kind::None) {
        ursache = versuch.cause.Text();
    }
    // Bytes are 0 but where the storage ran full: there, what was written.
    co_await Report(lauf.erlebnisKennung, slot.slot, "failed", versuch.bytes, versuch.dauerMs, std::move(fehlertext),
                    std::move(ursache));
    if (lauf.storageFull) {
        // The text of the slot that found the storage full has been read.
        co_return;
    }
    co_await RealSeconds{3.0};
}

Routine VideoDownloader::FinishRun(const SyncRun& lauf) {
    _isDownloading = false;
    StopPing();
    if (lauf.alleDa) {
        UpdateStatusText("Alle Videos geladen!");
        PlaySuccessSound();
        if (successDisplaySeconds > 0.0f) {
            co_await RealSeconds{successDisplaySeconds};
        } else {
            // One frame, for a host that reads the panel once a frame.
            co_await NextFrame{};
        }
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
