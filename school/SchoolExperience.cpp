/*
 * Plays a fixed series of videos in one chain of coroutines: fetch the files, check that all are
 * there, then prepare, start, fade in, watch and fade out each in turn. The player's events only
 * set _endeGemeldet and _videoFehler, which the waiting coroutines poll frame by frame. A video
 * that fails sets _abgebrochen and shows a message; the calling coroutine checks that flag after
 * its co_await and ends too. After the last video, ExperienceState::finished is set.
 */
#include "school/SchoolExperience.h"

#include <filesystem>
#include <system_error>

#include "content/LocalManifest.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/ThreadCheck.h"
#include "engine/Tween.h"
#include "experience/ExperienceState.h"
#include "interaction/Meldungstafel.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "protocol/SafeName.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "Schul-Erlebnis: ";
constexpr const char* kMessageObject = "SchulErlebnis_Meldung";
// Higher and farther than the selection's panel: over the picture, not in it.
constexpr Meldungstafel::Placement kMessagePlacement{2.0f, 0.35f};
constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kWifiHint = "\nBitte die App mit WLAN-Verbindung neu starten.";

// The error_code overload does not throw on a file system error; such a path counts as missing, as
// does a folder.
bool FileExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string JoinWithCommas(const std::vector<std::string>& teile) {
    std::string text;
    for (const std::string& teil : teile) {
        if (!text.empty()) {
            text += ", ";
        }
        text += teil;
    }
    return text;
}

}  // namespace

// HalteStandbildAmEnde pauses by this rule, before the player has run out and reported its end.
bool SchoolExperience::IstKurzVorSchluss(const VideoPlayer& vp) {
    // The stoves sequence holds its still frame by the same rule.
    return ExperienceState::IsNearTheEnd(vp);
}

// The condition is tested before the first frame is awaited, so one that already holds costs no
// frame. Running into the limit ends the wait silently; callers must test the state again to learn
// why it ended. The time summed is deltaTime, so a stopped clock does not use up the limit. The
// condition is taken by value and so lives as long as the coroutine.
Routine SchoolExperience::WarteBis(const Engine& engine, std::function<bool()> bedingung, float zeitgrenze) {
    OBL_ASSERT_MAIN_THREAD();
    float verstrichen = 0.0f;
    while (!bedingung() && verstrichen < zeitgrenze) {
        verstrichen += engine.time().deltaTime;
        co_await NextFrame{};
    }
}

void SchoolExperience::Start() { StartRoutine(Ablauf()); }

// Until ZeigeMeldung has been called there is no canvas to place.
void SchoolExperience::LateUpdate() {
    if (_meldungsCanvas) {
        PlatziereMeldung();
    }
}

// The player and the material may outlive this component: neither may an event call into it after
// its end, nor a tween go on tinting the material.
void SchoolExperience::OnDestroy() {
    if (VideoPlayer* vp = videoPlayer.Get()) {
        vp->loopPointReached.Unsubscribe(this, &SchoolExperience::OnVideoEndeGemeldet);
        vp->errorReceived.Unsubscribe(this, &SchoolExperience::OnVideoFehlerGemeldet);
    }
    if (videoMaterial) {
        Tween::CancelAll(engine(), *videoMaterial);
    }
}

Routine SchoolExperience::Ablauf() {
    VideoPlayer* vp = videoPlayer.Get();
    if (!vp || !videoMaterial) {
        ZeigeMeldung(
            "Diese Szene ist nicht vollständig eingerichtet:\nEs fehlt der VideoPlayer oder das Videomaterial.", true);
        co_return;
    }
    // The tint starts black so that the first Blende to white fades the picture in.
    videoMaterial->SetColor(TintEigenschaft, kBlack);
    // The flag is shared state and may still be true from an earlier run.
    ExperienceState::finished = false;
    VerbergeAlleInfoGruppen();
    SetUpPlayer(*vp);

    co_await SyncVideos();

    std::vector<std::optional<std::string>> pfade;
    std::optional<std::string> meldung;
    // All or nothing: one missing file ends the experience before the first video plays. On true,
    // every entry of pfade holds a path, which the loop below dereferences without a check.
    if (!VersucheVideosZuFinden(pfade, meldung)) {
        ZeigeMeldung(meldung.value_or(""), true);
        co_return;
    }
    for (int index = 0; index < AnzahlVideos; ++index) {
        co_await SpieleVideo(index, *pfade[static_cast<std::size_t>(index)]);
        if (_abgebrochen) {
            co_return;
        }
    }
    KehreZurStartszeneZurueck();
}

// Subscribes once for the whole series; OnDestroy undoes it. Looping is off so that a video's end
// leads on to the next one.
void SchoolExperience::SetUpPlayer(VideoPlayer& vp) {
    vp.playOnAwake = false;
    vp.isLooping = false;
    vp.source = VideoSource::Url;
    vp.Stop();
    vp.loopPointReached.Subscribe(this, &SchoolExperience::OnVideoEndeGemeldet);
    vp.errorReceived.Subscribe(this, &SchoolExperience::OnVideoFehlerGemeldet);
}

// Does not stop the experience on failure: a missing downloader or an incomplete run is only
// logged, and VersucheVideosZuFinden then decides by what is on disk.
Routine SchoolExperience::SyncVideos() {
    VideoDownloader* vd = videoDownloader.Get();
    if (!vd) {
        Log::Warning(std::string(kPrefix) +
                         "Kein VideoDownloader zugewiesen — es kann nur abgespielt werden, was bereits auf der "
                         "Brille liegt.",
                     this);
        co_return;
    }
    // Shared: the run belongs to the downloader and may call back after this
    // routine has ended with its scene.
    auto vollstaendig = std::make_shared<bool>(false);
    RoutineHandle lauf = vd->StartRoutine(
        vd->EnsureVideosExist(std::string(ErlebnisKennung), [vollstaendig](bool ok) { *vollstaendig = ok; }));
    co_await lauf;
    // The flag starts false, so a run that ends without calling back also counts as incomplete.
    if (!*vollstaendig) {
        Log::Warning(std::string(kPrefix) +
                         "Der Downloader meldet keinen vollständigen Stand. Es wird mit dem geprüft, was lokal liegt.",
                     this);
    }
}

std::string SchoolExperience::VideosVerzeichnis() const { return VideoDownloader::VerzeichnisFuer(ErlebnisKennung); }

// Fills one path per video and returns true only if none is missing; otherwise meldung holds the
// text for the user. Manifest slots count from 1 and the arrays from 0, so index 0 looks up slot
// 1. If only slot 2 is missing, the message says that 1 video is missing and lists it as "2
// (title)".
bool SchoolExperience::VersucheVideosZuFinden(std::vector<std::optional<std::string>>& pfade,
                                              std::optional<std::string>& meldung) const {
    const fs::path ordner(VideosVerzeichnis());
    const LocalManifest manifest = LocalManifest::Load((ordner / VideoDownloader::MerkdateiName).string());
    pfade.assign(static_cast<std::size_t>(AnzahlVideos), std::nullopt);
    std::vector<std::string> fehlend;
    for (int i = 0; i < AnzahlVideos; ++i) {
        const int slot = i + 1;
        const auto name = manifest.GetFileName(slot);
        // The start scene counts the stock by the same rule, so both agree on
        // what lies complete; a name that would leave the folder counts as
        // missing.
        if (name && SafeName::IstSichererDateiname(*name) && FileExists(ordner / *name)) {
            pfade[static_cast<std::size_t>(i)] = (ordner / *name).string();
        } else {
            fehlend.push_back(Format("{0} ({1})", slot, VideoTitel[static_cast<std::size_t>(i)]));
        }
    }
    if (fehlend.empty()) {
        meldung.reset();
        return true;
    }
    // With nothing there at all, a list of every title would not help, so a single sentence
    // replaces it.
    if (static_cast<int>(fehlend.size()) == AnzahlVideos) {
        meldung = std::string("Für dieses Erlebnis liegt noch kein einziges Video auf der Brille.") + kWifiHint;
    } else {
        meldung = Format("Es fehlen {0} von {1} Videos:\n", fehlend.size(), AnzahlVideos) + JoinWithCommas(fehlend) +
                  kWifiHint;
    }
    Log::Error(std::string(kPrefix) + "fehlende Videos in '" + ordner.string() + "': " + JoinWithCommas(fehlend), this);
    return false;
}

std::string SchoolExperience::VideoLabel(int index) {
    return Format("Video {0} („{1}“)", index + 1, VideoTitel[static_cast<std::size_t>(index)]);
}

// The path is taken by value because the coroutine reads it across its suspensions, independent of
// the caller's copy. Each phase sets _abgebrochen on failure, having shown its own message.
Routine SchoolExperience::SpieleVideo(int index, std::string pfad) {
    VideoPlayer* vp = videoPlayer.Get();
    if (!vp) {
        co_return;
    }
    // Cleared before the new url is set; otherwise the previous video's reported end would finish
    // this one at once.
    _videoFehler.reset();
    _endeGemeldet = false;
    vp->Stop();
    vp->SetTime(0.0);
    vp->url = "file://" + pfad;
    Log::Info(Format("{0}Video {1} von {2} — {3} ({4})", kPrefix, index + 1, AnzahlVideos,
                     VideoTitel[static_cast<std::size_t>(index)], pfad),
              this);

    co_await PrepareVideo(index);
    if (_abgebrochen) {
        co_return;
    }
    co_await StartPlayback(index);
    if (_abgebrochen) {
        co_return;
    }
    co_await Blende(kWhite);
    // The video already plays during the fade-in. An end or error reported meanwhile is kept in
    // its flag and seen on the first pass here.
    co_await HalteStandbildAmEnde(index);
    if (_videoFehler) {
        _abgebrochen = true;
        SetzeInfoGruppe(index, false);
        ZeigeMeldung(
            Format("{0} ist abgebrochen.\n{1}\n", VideoLabel(index), *_videoFehler) + "Bitte die App neu starten.",
            true);
        co_return;
    }
    // The order hides the changes: the group goes and the player stops only once the picture is
    // black. VideoBeendet fires in between, while the player still holds this video.
    co_await Blende(kBlack);
    SetzeInfoGruppe(index, false);
    if (VideoBeendet) {
        VideoBeendet->Invoke(index);
    }
    // Fetched anew because the player may have gone during the waits above.
    if (VideoPlayer* spieler = videoPlayer.Get()) {
        spieler->Stop();
    }
}

// Makes up to two attempts, each with its own limit: at 10 s the user waits at most about 20 s for
// the message. Expects the caller to have checked that the player exists.
Routine SchoolExperience::PrepareVideo(int index) {
    // A vanished player also ends the wait, which would otherwise run to its limit for nothing.
    const auto bereitOderFehler = [this] {
        const VideoPlayer* vp = videoPlayer.Get();
        return !vp || vp->isPrepared() || _videoFehler.has_value();
    };
    const auto bereit = [this] {
        const VideoPlayer* vp = videoPlayer.Get();
        return vp && vp->isPrepared();
    };
    videoPlayer->Prepare();
    co_await WarteBis(engine(), bereitOderFehler, vorbereitungsZeitlimit);
    // Only a timeout earns a second attempt; a reported error or a missing player goes straight to
    // the message.
    if (!bereit() && !_videoFehler && videoPlayer) {
        Log::Warning(Format("{0}Video {1} war nach {2} s nicht bereit — zweiter Versuch.", kPrefix, index + 1,
                            vorbereitungsZeitlimit),
                     this);
        videoPlayer->Prepare();
        co_await WarteBis(engine(), bereitOderFehler, vorbereitungsZeitlimit);
    }
    if (bereit()) {
        co_return;
    }
    _abgebrochen = true;
    ZeigeMeldung(VideoLabel(index) + " lässt sich nicht abspielen.\n" +
                     _videoFehler.value_or("Die Datei ist vermutlich unvollständig oder beschädigt.") + kWifiHint,
                 true);
}

// Recentres and shows the info group before Play, so both are in place when the picture fades in.
// VideoGestartet therefore fires before the player is known to run, and also for a video that then
// fails to start.
Routine SchoolExperience::StartPlayback(int index) {
    if (Recenterer* r = recenterer.Get()) {
        r->RecenterNow();
    }
    SetzeInfoGruppe(index, true);
    if (VideoGestartet) {
        VideoGestartet->Invoke(index);
    }
    if (VideoPlayer* vp = videoPlayer.Get()) {
        vp->Play();
    }
    const auto spielt = [this] {
        const VideoPlayer* vp = videoPlayer.Get();
        return vp && vp->isPlaying();
    };
    Routine warte = WarteBis(
        engine(), [this, spielt] { return spielt() || _videoFehler.has_value() || !videoPlayer; },
        vorbereitungsZeitlimit);
    co_await std::move(warte);
    // The wait also ends on an error, a lost player or the time limit, so only a player that is
    // running counts as success.
    if (spielt()) {
        co_return;
    }
    _abgebrochen = true;
    SetzeInfoGruppe(index, false);
    ZeigeMeldung(VideoLabel(index) + " startet nicht.\n" + _videoFehler.value_or("Der Videodekoder antwortet nicht.") +
                     "\nBitte die App neu starten.",
                 true);
}

// Returns on the near end, a reported end, an error, a lost player or a stall. It does not tell
// the caller which; SpieleVideo looks at _videoFehler, and everything else counts as a normal end.
Routine SchoolExperience::HalteStandbildAmEnde(int index) {
    // Below any real video time, so that even a time of 0 counts as progress on the first pass.
    _letzteVideoZeit = -1.0;
    _letzterFortschritt = engine().time().realtimeSinceStartup;
    for (;;) {
        VideoPlayer* vp = videoPlayer.Get();
        if (!vp || _videoFehler || _endeGemeldet) {
            co_return;
        }
        if (vp->isPlaying() && IstKurzVorSchluss(*vp)) {
            // The paused player keeps its last picture: the still over which
            // the fade-out runs.
            vp->Pause();
            co_return;
        }
        // Real time, because a stall is measured in seconds the user waits. With a limit of 5 s, a
        // video whose time last rose at second 100 is given up in the first frame after second
        // 105.
        const double jetzt = engine().time().realtimeSinceStartup;
        // While the headset is off the clock stands, and so does the video;
        // that is no stall, and the watch counts afresh once it moves again.
        if (engine().timeScale() <= 0.0f || vp->time() > _letzteVideoZeit) {
            _letzteVideoZeit = vp->time();
            _letzterFortschritt = jetzt;
        } else if (jetzt - _letzterFortschritt > stillstandZeitlimit) {
            Log::Warning(Format("{0}Video {1} steht seit {2} s ", kPrefix, index + 1, stillstandZeitlimit) +
                             Format("bei {0:F1} s von {1:F1} s — es wird weitergeschaltet.", vp->time(), vp->length()),
                         this);
            // A stall leaves _abgebrochen unset: the caller fades out and the series goes on with
            // the next video.
            co_return;
        }
        co_await NextFrame{};
    }
}

Routine SchoolExperience::Blende(Color ziel) {
    auto blende = Tween::Color(engine(), videoMaterial, std::string(TintEigenschaft), ziel, ueberblendDauer);
    co_await blende;
}

// Loads no scene itself; it only sets the flag that marks the experience as finished.
void SchoolExperience::KehreZurStartszeneZurueck() {
    Log::Info(std::string(kPrefix) + "alle Videos gespielt.", this);
    ExperienceState::finished = true;
}

void SchoolExperience::OnVideoEndeGemeldet(VideoPlayer* quelle) {
    (void)quelle;
    _endeGemeldet = true;
}

// Only stores the text; the coroutine waiting at that moment reacts on its next check. A later
// error replaces an earlier one.
void SchoolExperience::OnVideoFehlerGemeldet(VideoPlayer* quelle, const std::string& meldung) {
    (void)quelle;
    _videoFehler = meldung;
    Log::Error(std::string(kPrefix) + "Fehler des VideoPlayers: " + meldung, this);
}

void SchoolExperience::VerbergeAlleInfoGruppen() {
    for (const Ref<SceneObject>& gruppe : infoGruppen) {
        if (SceneObject* g = gruppe.Get()) {
            g->SetActive(false);
        }
    }
}

// An index beyond the list is ignored, so there may be fewer groups than videos: with three
// groups, index 3 shows nothing.
void SchoolExperience::SetzeInfoGruppe(int index, bool sichtbar) {
    if (index < 0 || static_cast<std::size_t>(index) >= infoGruppen.size()) {
        return;
    }
    if (SceneObject* g = infoGruppen[static_cast<std::size_t>(index)].Get()) {
        g->SetActive(sichtbar);
    }
}

// alsFehler changes only the log level; the panel looks the same either way and shows the text
// without the log prefix.
void SchoolExperience::ZeigeMeldung(const std::string& text, bool alsFehler) {
    const std::string eintrag = kPrefix + text;
    if (alsFehler) {
        Log::Error(eintrag, this);
    } else {
        Log::Info(eintrag, this);
    }
    Meldungstafel::Show(engine(), kMessageObject, this, _meldungsCanvas, _meldungsText, text, cameraRig.Get(),
                        kMessagePlacement);
}

void SchoolExperience::PlatziereMeldung() { Meldungstafel::Place(_meldungsCanvas, cameraRig.Get(), kMessagePlacement); }

}  // namespace obl
