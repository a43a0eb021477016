#pragma once
// VideoDownloader: brings one experience's videos onto the device and shows
// what it is doing. One component per scene; a sync run (EnsureVideosExist)
// fetches the server manifest, transfers what is missing or outdated with
// resume and retries, verifies size and SHA-256 on a worker thread, records
// accepted files in the local manifest, reports each slot to the server, and
// tells its caller whether the stock is complete. While it runs, a panel with
// two lines and a progress bar floats in front of the user.
//
// The class is split by concern over several sources:
//   VideoDownloader.cpp            lifecycle, settings, the store operations
//   VideoDownloader_Server.cpp     credentials, manifest fetch, reports
//   VideoDownloader_Transfer.cpp   resumable download of one slot
//   VideoDownloader_Verify.cpp     size and digest check, hash worker
//   VideoDownloader_Sync.cpp       the sync run
//   VideoDownloader_Migration.cpp  moving the older store layout
//   VideoDownloader_KeepAlive.cpp  wake lock and foreground service
//   VideoDownloader_Display.cpp    the panel, its texts and sounds
//   VideoDownloader_Quality.cpp    the display quality log
//
// Main thread only, except BildeHash (the "VideoHash" worker), which shares
// nothing with the component but its HashLauf record, the "Merkdatei"
// worker of the run's ManifestSaver, which shares only the saver's record,
// the "Sichern" worker that flushes a verified video (FileFlush), and the
// "Ausgang" worker that saves the report outbox (ReportOutbox). The hash
// worker starts with a transfer and follows the growing partial file, so
// that only the tail is left to hash when the last byte lands.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "content/FailureCause.h"
#include "content/LocalManifest.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/TestSeam.h"
#include "platform/android/Bridge.h"
#include "protocol/StoreNames.h"
#include "protocol/TransferReport.h"
#include "protocol/VideoManifest.h"

namespace obl {

class AudioClip;
class AudioSource;
class Canvas;
class ReportOutbox;
class Culture;
class HttpRequest;
class Slider;
class Text;
class Transform;
namespace meta {
class CameraRig;
}  // namespace meta

class VideoDownloader : public Component {
public:
    // --- constants ------------------------------------------------------------
    static constexpr std::string_view MerkdateiName = StoreNames::MerkdateiName;
    static constexpr std::string_view ErlebnisMitAltbestand = "oefen";
    static constexpr std::string_view LadeDienstKlasse = "de.orbelin.obl.LadeDienst";
    static constexpr int HashHaeppchenBytes = 1048576;
    static constexpr float HashStillstandSekunden = 60.0f;
    /// The deployment's content server; a scene or the host may override it.
    static constexpr std::string_view StandardBaseUrl = "https://content.obl.example";

    /// The German culture for display numbers.
    static const Culture& De();

    /// Outcome of a digest computation.
    enum class HashErgebnis : std::int32_t { Ok = 0, Abweichung = 1, Unklar = 2 };

    /// What happens to the file a hash worker reads.
    enum class Inflow : std::int32_t {
        /// A transfer still writes to it: at its end, wait for more.
        Running = 0,
        /// Every byte is on disk: its end is the end of the digest.
        Ended = 1,
        /// Nobody waits for the digest any more: stop at the next read.
        Abandoned = 2,
    };

    /// Shared by the main thread and one hash worker. The worker writes the
    /// first four fields and publishes the texts before Fertig with release
    /// order; the main thread reads Fertig with acquire order, then the texts.
    /// CurrentInflow is the other way round: written only by the main thread
    /// (SetInflow, release), read by the worker before each read of the
    /// file (acquire). A worker that has caught up with the file sleeps until
    /// Wake() tells it that there may be more: the transfer's writer calls it
    /// after each piece, SetInflow after each change.
    struct HashLauf {
        std::atomic<std::int32_t> HaeppchenFertig{0};
        std::atomic<bool> Fertig{false};
        std::string Berechnet;   // written before Fertig; read only after it
        std::string Fehlertext;  // written before Fertig; read only after it
        std::atomic<Inflow> CurrentInflow{Inflow::Ended};
        /// Set before the worker starts: the bytes after which the digest is
        /// final however the transfer goes on, since it never writes past the
        /// slot's size (a longer file fails the size test anyway). Negative:
        /// the end of the file is the end of the digest.
        std::int64_t ExpectedBytes = -1;
        /// Set before the worker starts: once the digest is final, flush the
        /// file's data on this worker, so the file needs no flush of its own
        /// before it goes in place.
        bool FlushWhenDone = false;
        bool Flushed = false;         // written before Fertig; read only after it
        std::string FlushFehlertext;  // written before Fertig; read only after it

        /// Any thread: something the worker waits for may have changed.
        void Wake();
        /// Main thread: CurrentInflow = `zustrom`, and the worker woken.
        void SetInflow(Inflow zustrom);
        /// Worker: the wake-ups so far; take it before looking at the file.
        std::uint64_t WakeCount();
        /// Worker: sleeps until a wake-up after `gesehen`, or `hoechstens`.
        void WaitForWake(std::uint64_t gesehen, std::chrono::milliseconds hoechstens);

    private:
        std::mutex _wakeMutex;
        std::condition_variable _woken;
        std::uint64_t _wakeCount = 0;  // Guarded by _wakeMutex.
    };

    /// Body of a transfer report: the record the server reads.
    using ReportBody = TransferReport;

    /// What a sync run is doing, for hosts that watch it (frame statistics).
    /// Recording: a slot's outcome is in and is recorded and reported; at
    /// the end of a run, its last record is on the way to the disk.
    enum class SyncPhase { Idle, Manifest, Transferring, Verifying, Recording, Done };

    using SlotResultCallback = std::function<void(bool success, std::int64_t bytes, std::int64_t durationMs)>;

    // --- settings (assigned by the scene) ----------------------------------------
    std::string baseUrl{StandardBaseUrl};
    std::string apiToken;
    float idleTimeoutSeconds = 60.0f;
    int maxRetries = 3;
    /// Trust anchors for a deployment with its own certificate authority;
    /// empty: the system's store.
    std::string caFile;
    /// The device id for a test fleet or provisioning, checked by the host
    /// as the server checks ids; empty: derived from the machine.
    std::string givenDeviceId;
    /// How long "Alle Videos geladen!" stays before the panel goes; a host
    /// without a display to read sets 0: then it stays for one frame.
    float successDisplaySeconds = 1.0f;

    Ref<meta::CameraRig> cameraRig;
    Ref<AudioSource> feedbackAudioSource;
    std::shared_ptr<AudioClip> erfolgsClip;
    std::shared_ptr<AudioClip> fehlerClip;
    Ref<AudioSource> pingAudioSource;

    // --- class-level store operations --------------------------------------------
    /// The store root: the persistent data folder joined with "Videos".
    static std::string WurzelVerzeichnis();
    /// The experience folder; joins without testing the id.
    static std::string VerzeichnisFuer(std::string_view erlebnisKennung);
    /// True when the first `erwarteteSlots` slots lie complete on the device
    /// according to the local manifest.
    static bool HatVollstaendigenBestand(std::string_view erlebnisKennung, int erwarteteSlots);
    /// Moves loose files of the older layout from the store root into the
    /// experience folder; logs, never throws.
    static void ZieheAltbestandUm(const std::string& wurzelVerzeichnis, const std::string& zielVerzeichnis);

    /// True from the start of a sync run until its clean-up (process-wide).
    static bool LaeuftDownload() { return s_laeuftDownload; }

    // --- the sync run --------------------------------------------------------------
    /// Synchronises one experience; `onComplete` (may be empty) gets the
    /// verdict once, before the run's clean-up. Never run two at once.
    /// Start it on this component and wait for the handle:
    ///   auto run = downloader.StartRoutine(downloader.EnsureVideosExist("schule", cb));
    ///   co_await run;
    /// so that the run belongs to the downloader and ends with it. Awaiting the
    /// Routine directly from another component's routine would make that
    /// component the owner, and the run could outlive a destroyed downloader.
    Routine EnsureVideosExist(std::string erlebnisKennung, std::function<void(bool)> onComplete = {});

    /// Removes the download panel if there is one (same as DestroyDownloadUI).
    void VerbergeAnzeige();

    /// Generates the ping clip "DownloadPing": a sine under a half-sine
    /// envelope, mono, 44100 Hz.
    static std::shared_ptr<AudioClip> ErzeugePing(float frequenz, float dauer);

    /// The device's stable identifier, sent with every request.
    const std::string& DeviceId() const;

    // Read access for tests and the host's terminal display.
    Canvas* DownloadCanvas() const;
    Text* StatusText() const;
    Text* OverallText() const;
    Slider* ProgressBar() const;
    bool IsDownloading() const { return _isDownloading; }
    /// Idle until a run starts, Done once it has ended however it ended.
    SyncPhase Phase() const { return _phase; }

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend struct TestSeam<VideoDownloader>;

    // --- store ------------------------------------------------------------------------
    static bool IstSichererDateiname(std::string_view name);
    bool HatVollstaendigenLokalenStand(const std::string& videosVerzeichnis, const LocalManifest& localManifest) const;
    static bool Verschiebe(const std::string& quellPfad, const std::string& zielVerzeichnis);

    // --- server ---------------------------------------------------------------------
    std::string Base() const;
    /// Sets "Authorization" and "X-Device-Id" on `req`, which is about to be
    /// sent to `url`, and the trust anchors of `caFile` when that is set. The
    /// bearer token goes only to https URLs and to http on a loopback host;
    /// elsewhere the header is left out and a warning logged once.
    HttpRequest& Authorized(HttpRequest& req, std::string_view url) const;
    /// Whether the bearer token may travel to `url`: https, or http to
    /// 127.0.0.0/8, ::1 or localhost. False for anything unparsable.
    static bool MaySendToken(std::string_view url);
    /// Logs a request the server refused for its credentials (401, 403) as
    /// an error; any other outcome is left to the caller.
    void LogRefusal(const HttpRequest& req) const;
    Routine FetchManifest(std::string erlebnisKennung, std::function<void(std::optional<VideoManifest>)> onResult);
    /// Posts one transfer report; `ursache` is why a failed slot failed. One
    /// the server did not take goes to the run's outbox, when there is one.
    Routine Report(std::string erlebnisKennung, int slot, std::string ereignis, std::int64_t bytes,
                   std::int64_t dauerMs, std::optional<std::string> fehler, std::optional<std::string> ursache);
    /// Posts `body`; `genommen` tells whether the server took it or refused
    /// it for good (an answer no retry changes).
    Routine PostReport(const ReportBody& body, bool& genommen);
    /// Sends what earlier runs kept in the outbox, oldest first, until the
    /// server does not take one.
    Routine SendOutbox();

    // --- transfer and verification ---------------------------------------------------------
    Routine DownloadWithResume(std::string url, std::string zielPfad, std::int64_t erwarteteGroesse,
                               std::string erwarteterHash, std::int64_t bytesVorherigerSlots,
                               std::int64_t gesamtBytesZuLaden, std::string videoLabel, SlotResultCallback onResult);
    /// `folger`: the worker that followed the transfer into `tempPfad`, its
    /// CurrentInflow already Ended; absent: the check starts a worker of its own.
    Routine VerifiziereUndUebernehme(std::string tempPfad, std::string zielPfad, std::int64_t erwarteteGroesse,
                                     std::string erwarteterHash, std::string videoLabel, double startzeit,
                                     SlotResultCallback onResult, std::shared_ptr<HashLauf> folger = nullptr);
    Routine PruefeHash(std::string pfad, std::string erwartet, std::string videoLabel,
                       std::function<void(HashErgebnis)> onResult, std::shared_ptr<HashLauf> folger = nullptr);
    /// Starts a "VideoHash" worker on `pfad` with `zustrom`, its digest final
    /// after `erwartet` bytes (negative: at the end of the file), flushing
    /// the file then when `sichern`, or says why no thread could be started.
    [[nodiscard]] Result<std::shared_ptr<HashLauf>> StartHashWorker(const std::string& pfad, Inflow zustrom,
                                                                    std::int64_t erwartet, bool sichern = false) const;
    static void BildeHash(const std::string& pfad, const std::shared_ptr<HashLauf>& lauf);
    /// Waits until the data of the file at `pfad` is on the storage; sets
    /// `fehler` to the reason when it cannot be.
    Routine FlushOnWorker(std::string pfad, std::optional<std::string>& fehler);
    /// A transfer that passed the slot's size: logged; the partial file goes
    /// when `keinAnschluss` (the body did not continue it).
    void DiscardOverflow(const std::string& tempPfad, std::int64_t erwarteteGroesse, bool keinAnschluss);
    /// Whole milliseconds of real time since `startzeit` (an attempt's start),
    /// truncated: the duration every slot verdict reports.
    std::int64_t DurationMsSince(double startzeit) const;

    // --- sync run --------------------------------------------------------------------
    /// The working values of one run, and the verdict of a slot's last
    /// attempt; both live in the run's frame, which outlives the steps below.
    struct SyncRun;
    struct SlotAttempt;
    Routine EnsureVideosExistInner(std::string erlebnisKennung, std::function<void(bool)> onComplete);
    /// The experience folder, the legacy stock, the local manifest and its
    /// saver of a run; false (shown) when the folder cannot be made.
    bool PrepareStore(SyncRun& lauf, const std::string& erlebnisKennung);
    /// Creates the experience folder; on failure shows why and returns false.
    bool CreateVideoFolder(const std::string& videosVerzeichnis);
    /// The panel, its first texts and the ping loop of a run that starts loading.
    void ShowRunStart();
    /// Without a manifest: the verdict of the local stock, shown.
    bool JudgeWithoutManifest(const SyncRun& lauf);
    /// One slot to be loaded: announced, attempted, then accepted or failed.
    Routine LoadSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const std::string& zielPfad);
    /// A complete file under the slot's name that no record names (the run
    /// before died between its rename and its record): accepted in `versuch`
    /// when its digest is the slot's, left to the attempts otherwise.
    Routine AdoptFileInPlace(const VideoManifest::Slot& slot, const std::string& zielPfad,
                             const std::string& videoLabel, SlotAttempt& versuch);
    /// The attempts with their pauses, until one succeeds or none is left.
    Routine AttemptSlot(const SyncRun& lauf, const VideoManifest::Slot& slot, const std::string& zielPfad,
                        const std::string& videoLabel, SlotAttempt& versuch);
    /// Records a slot whose file is in place; the record goes to disk while
    /// the run goes on, and SettleRecord reports it.
    void AcceptSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch);
    /// Started for an accepted slot: once its record is on disk, deletes its
    /// old file and reports it done; notes a save that failed.
    Routine ReportWhenRecorded(SyncRun& lauf);
    /// Waits until the accepted slot not yet on disk is recorded and
    /// reported; a record that could not be saved fails the slot.
    Routine SettleRecord(SyncRun& lauf);
    /// Deletes the file a new version's name replaced.
    void RemoveOldFile(const std::string& videosVerzeichnis, const std::string& alterName);
    /// Shows and reports a failed slot with its last attempt's cause, then
    /// leaves the text readable.
    Routine FailSlot(SyncRun& lauf, const VideoManifest::Slot& slot, const SlotAttempt& versuch);
    /// The end of a run: the verdict on the panel, with the success sound;
    /// a failed run's text gives the advice of its worst failure.
    Routine FinishRun(const SyncRun& lauf);

    // --- keep-alive ------------------------------------------------------------------
    void HalteGeraetWach();
    void GibGeraetFrei();
    void StarteLadeDienst();
    void BeendeLadeDienst();

    // --- display ------------------------------------------------------------------
    void CreateDownloadUI();
    /// Builds the panel; the reason when it cannot, none when it is built.
    [[nodiscard]] std::optional<std::string> CreateDownloadUIInternal();
    /// A text line of the panel; none without a built-in font.
    Text* CreateText(Transform& parent, const std::string& name, const std::string& content, Vec2 anchorMin,
                     Vec2 anchorMax, int fontSize);
    Slider& CreateSlider(Transform& parent);
    void PositionUIInFrontOfUser();
    void UpdateProgressBar(float progress);
    void UpdateStatusText(const std::string& text);
    void UpdateOverallText(int ladeIndex, int ladeGesamt, const std::optional<std::string>& label);
    void UpdateGesamtFortschritt(std::int64_t geladenBytes, std::int64_t gesamtBytes);
    void DestroyDownloadUI();
    void PlaySuccessSound();
    void PlayErrorSound();
    Routine PingLoop();
    void StopPing();
    void PlayPing();
    void ProtokolliereBildgueteWerte();

    // --- run-time state ----------------------------------------------------------------
    Ref<Canvas> _canvas;
    Ref<Slider> _progressBar;
    Ref<Text> _statusText;
    Ref<Text> _overallText;
    bool _isDownloading = false;
    SyncPhase _phase = SyncPhase::Idle;
    RoutineHandle _pingRoutine;
    bool _pingSuspended = false;
    std::shared_ptr<AudioClip> _pingClip;
    bool _runInBackgroundVorher = false;
    std::optional<android::JavaObject> _wakeLock;
    bool _ladeDienstLaeuft = false;
    mutable std::optional<std::string> _deviceId;
    mutable bool _tokenWithheldLogged = false;
    /// Set by a sync run while it loads: what a verified file waits for
    /// before it is put in place (the record of the slot before it on disk).
    std::function<Routine()> _beforePlacing;
    /// Set by a sync run once the server has answered its manifest: where
    /// reports the server does not take wait for the next run.
    ReportOutbox* _outbox = nullptr;
    /// Why the last manifest request or transfer attempt failed; set by the
    /// step that fails, before it hands over its verdict.
    FailureCause _lastFailure;

    static inline bool s_laeuftDownload = false;
};

}  // namespace obl
