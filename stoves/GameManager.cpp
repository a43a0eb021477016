/*
 * Drives the stages through coroutines. StartSequence loads the manifest, sets up the players and
 * runs the first stage; each later stage begins with AdvanceToNextStage, whose routine Advance
 * fades out, awaits MoveToNextRoutine and fades in. Callbacks and routines share `_stageIndex`,
 * `_videoFinishedHandled` and `_warteAufAufgabe`, which together decide whether a video's end
 * moves the sequence on. SetUpPlayers must come before the first stage, since it sets the file
 * paths and subscribes to the players' end events.
 */
#include "stoves/GameManager.h"

#include <filesystem>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/ThreadCheck.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "interaction/Recenterer.h"
#include "protocol/SafeName.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTint = "_Tint";
constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kLeadInSeconds = 5.0f;
constexpr float kPrepareLimitSeconds = 15.0f;
constexpr float kStartLimitSeconds = 10.0f;
constexpr float kFinalFadeSeconds = 1.5f;
constexpr float kFastForwardSpeed = 20.0f;

void SetActiveIfPresent(const Ref<SceneObject>& objekt, bool aktiv) {
    if (SceneObject* o = objekt.Get()) {
        o->SetActive(aktiv);
    }
}

template <class T>
void SetObjectActiveIfPresent(const Ref<T>& komponente, bool aktiv) {
    if (T* k = komponente.Get()) {
        k->gameObject().SetActive(aktiv);
    }
}

}  // namespace

std::string GameManager::VideosVerzeichnis() const { return VideoDownloader::VerzeichnisFuer(ErlebnisKennung); }

std::string GameManager::GetVideoClipPath(int index) const {
    std::optional<std::string> name;
    if (_localManifest) {
        name = _localManifest->GetFileName(index + 1);
    }
    // A name that would lead out of the experience's folder counts as none,
    // by the same rule the sync and the start scene apply.
    if (!name || name->empty() || !SafeName::IstSichererDateiname(*name)) {
        // An index outside `videoClips` leaves the name empty, and the result is then just the
        // folder's path.
        name = (index >= 0 && static_cast<std::size_t>(index) < videoClips.size())
                   ? videoClips[static_cast<std::size_t>(index)]
                   : std::string();
    }
    return (fs::path(VideosVerzeichnis()) / *name).string();
}

// Gives null both for an index out of range and for a reference that holds no player, so callers
// need a single test.
VideoPlayer* GameManager::Player(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= videoPlayers.size()) {
        return nullptr;
    }
    return videoPlayers[static_cast<std::size_t>(index)].Get();
}

void GameManager::Start() {
    LogMissingSettings();
    StartRoutine(StartSequence());
}

// Only reports; Start launches the sequence whatever is found. The players are counted against
// `videoClips` because that list sets the number of stages.
void GameManager::LogMissingSettings() const {
    const auto fehlt = [this](bool vorhanden, const char* name) {
        if (!vorhanden) {
            Log::Error(std::string("GameManager: ") + name + " is not assigned.", this);
        }
    };
    fehlt(static_cast<bool>(basket), "basket");
    fehlt(static_cast<bool>(fireplace), "fireplace");
    fehlt(!sticks.empty(), "sticks");
    fehlt(static_cast<bool>(quizGroup1), "quizGroup1");
    fehlt(static_cast<bool>(quizGroup2), "quizGroup2");
    fehlt(static_cast<bool>(videoMaterial), "videoMaterial");
    fehlt(!videoClips.empty(), "videoClips");
    if (videoPlayers.size() != videoClips.size()) {
        Log::Error(Format("GameManager: {0} video players for {1} stages.", videoPlayers.size(), videoClips.size()),
                   this);
    }
}

void GameManager::Update() {
    VideoPlayer* vp = currentVideoPlayer.Get();
    if (!vp) {
        return;
    }
    const Input& input = engine().input();
    if (input.GetKeyDown(Key::Space)) {
        vp->playbackSpeed = kFastForwardSpeed;
        Log::Info("Spce pressed", this);
    } else if (input.GetKeyUp(Key::Space)) {
        vp->playbackSpeed = 1.0f;
    }
}

// Takes back the callbacks that point at this object, since players and zones may outlive it and
// would then call a destroyed component. The tint fade is cancelled as well, because it is tied to
// the engine and the material, not to this component.
void GameManager::OnDestroy() {
    for (const Ref<VideoPlayer>& spieler : videoPlayers) {
        if (VideoPlayer* vp = spieler.Get()) {
            vp->loopPointReached.Unsubscribe(this, &GameManager::OnCurrentVideoFinished);
        }
    }
    if (StickCounter* b = basket.Get(); b && b->StickCountChanged()) {
        b->StickCountChanged()->Unsubscribe(this, &GameManager::OnBasketStickCountChanged);
    }
    if (StickCounter* f = fireplace.Get(); f && f->StickCountChanged()) {
        f->StickCountChanged()->Unsubscribe(this, &GameManager::OnFireStickCountChanged);
    }
    if (videoMaterial) {
        Tween::CancelAll(engine(), *videoMaterial);
    }
}

void GameManager::SetTint(Color farbe) {
    if (videoMaterial) {
        videoMaterial->SetColor(kTint, farbe);
    }
}

void GameManager::SetTaskObjectsShown(bool sichtbar) {
    SetObjectActiveIfPresent(basket, sichtbar);
    SetObjectActiveIfPresent(fireplace, sichtbar);
    SetActiveIfPresent(quizGroup1, sichtbar);
    SetActiveIfPresent(quizGroup2, sichtbar);
    for (const Ref<Stick>& stick : sticks) {
        SetObjectActiveIfPresent(stick, sichtbar);
    }
}

Routine GameManager::StartSequence() {
    Finished = false;
    SetTint(kBlack);
    SetTaskObjectsShown(false);
    const std::string manifestPfad = (fs::path(VideosVerzeichnis()) / VideoDownloader::MerkdateiName).string();
    // This load serves a scene without a downloader. After a sync the file is read again, since
    // the sync may have changed it.
    _localManifest = LocalManifest::Load(manifestPfad);
    if (videoDownloader) {
        co_await SyncVideos();
        _localManifest = LocalManifest::Load(manifestPfad);
    }
    // Must follow the last manifest load: each player's url is worked out here once and not
    // renewed at a stage change.
    SetUpPlayers();
    if (StickCounter* b = basket.Get(); b && b->StickCountChanged()) {
        b->StickCountChanged()->Subscribe(this, &GameManager::OnBasketStickCountChanged);
    }
    // Placement testing ends the routine early, after the basket's subscription but before any
    // stage, task or dropout watch begins.
    if (objectPlacementTesting) {
        SetTaskObjectsShown(true);
        if (Recenterer* r = recenterer.Get()) {
            r->RecenterNow();
        }
        SetTint(kWhite);
        co_return;
    }
    _stageIndex = 0;
    co_await Seconds{kLeadInSeconds};

    currentVideoPlayer = Player(_stageIndex);
    VideoPlayer* vp = currentVideoPlayer.Get();
    if (!vp) {
        co_return;
    }
    SetActiveIfPresent(loadingHourglass, true);
    vp->SetEnabled(true);
    vp->Prepare();
    _videoFinishedHandled = false;
    // Without a limit a first video that never prepares would hold the
    // visitor in front of black: it gets the wait of every other stage.
    Routine vorbereitung = WaitForPrepare(currentVideoPlayer);
    co_await std::move(vorbereitung);
    SetActiveIfPresent(loadingHourglass, false);
    // Fetched again because the player may have gone during the wait.
    if (VideoPlayer* erster = currentVideoPlayer.Get()) {
        erster->Play();
    }
    // The first picture appears in one step; the fades belong to the changes between stages.
    SetTint(kWhite);
    WarnIfStageTooShort();
    StartBasketRoutine();
    StartDropoutWatchIfNeeded();
}

Routine GameManager::SyncVideos() {
    VideoDownloader* vd = videoDownloader.Get();
    // Shared: the run belongs to the downloader and may call back after this
    // routine has ended with its scene.
    auto vollstaendig = std::make_shared<bool>(false);
    RoutineHandle lauf = vd->StartRoutine(
        vd->EnsureVideosExist(std::string(ErlebnisKennung), [vollstaendig](bool ok) { *vollstaendig = ok; }));
    co_await lauf;
    // The flag starts false, so a run that ends without calling back counts as incomplete too.
    if (!*vollstaendig) {
        Log::Error("Nicht alle Videos konnten geladen werden. Erfahrung startet mit dem lokal vorhandenen Stand.",
                   this);
    }
}

void GameManager::SetUpPlayers() {
    for (int i = 0; i < static_cast<int>(videoPlayers.size()); ++i) {
        VideoPlayer* vp = Player(i);
        if (!vp) {
            continue;
        }
        vp->source = VideoSource::Url;
        vp->url = "file://" + GetVideoClipPath(i);
        Log::Info(vp->url, this);
        // All players share this one handler, which tells them apart by the pointer they pass.
        vp->loopPointReached.Subscribe(this, &GameManager::OnCurrentVideoFinished);
        vp->playOnAwake = false;
        PutAtRest(*vp, false);
    }
    // The second stage's video was filmed facing the other way.
    if (VideoPlayer* zweiter = Player(1)) {
        Transform& t = zweiter->transform();
        // Multiplied onto the rotation set by the scene, so that placement is kept and the half
        // turn is about the player's own up axis. It must happen only once: a second pass would
        // turn the picture back.
        t.localRotation = t.localRotation * Quat::AngleAxis(180.0f, Vec3::Up());
    }
}

void GameManager::PutAtRest(VideoPlayer& vp, bool aktiv) {
    vp.Stop();
    vp.SetTime(0.0);
    vp.SetEnabled(aktiv);
    // An enabled player keeps its target because it is about to draw into it.
    if (!aktiv && vp.targetTexture) {
        vp.targetTexture->Release();
    }
}

// Filters in order: an unknown player, a player of another stage, an end already handled. Only
// then does the open task decide between advancing and holding the picture. For example, while
// stage 2 is current, a late end from player 1 is logged and dropped.
void GameManager::OnCurrentVideoFinished(VideoPlayer* source) {
    int index = -1;
    for (std::size_t i = 0; i < videoPlayers.size(); ++i) {
        if (videoPlayers[i] == source) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        Log::Warning("OnCurrentVideoFinished: source VideoPlayer not found in array.", this);
        return;
    }
    if (index != _stageIndex) {
        Log::Info(Format("Ignoring loopPoint from video index {0}, current stageIndex is {1}", index, _stageIndex),
                  this);
        return;
    }
    if (_videoFinishedHandled) {
        return;
    }
    if (!_warteAufAufgabe) {
        AdvanceToNextStage();
        return;
    }
    source->Pause();
    Log::Info(Format("Video of index {0} reached its natural end, but the task is still open — pausing instead of "
                     "skipping.",
                     _stageIndex),
              this);
    StarteGnadenfristFallsNoetig(_stageIndex);
}

void GameManager::AdvanceToNextStage() {
    if (_videoFinishedHandled) {
        return;
    }
    // Set before the routine starts, so a second request in the same frame already finds it and
    // cannot skip a stage.
    _videoFinishedHandled = true;
    Log::Info(Format("Video of index {0} is finished", _stageIndex), this);
    StartRoutine(Advance());
}

Routine GameManager::Advance() {
    if (AudioSource* a = _currentAudio.Get()) {
        a->Stop();
    }
    // Raised before the fade: from here an end event of the old player fails the index test in
    // OnCurrentVideoFinished, even once the handled flag is cleared again.
    ++_stageIndex;
    // These belong to the stage just left and could otherwise act on the new one. Advance runs as
    // a routine of its own, so stopping them does not stop it, even when one of them asked for the
    // advance.
    for (RoutineHandle* h : {&_skipRoutine, &_standbildRoutine, &_gnadenfristRoutine, &_dropoutRoutine}) {
        h->Stop();
        h->Reset();
    }
    RemoveMessage();
    // A fade still running from the stage before (a stage that ended during
    // its own fade-in) would fight this one over the tint.
    if (videoMaterial) {
        Tween::CancelAll(engine(), *videoMaterial);
    }
    // With four clips, the advance out of index 3 raises it to 4, fails this test and goes on to
    // the ending.
    if (_stageIndex < StageCount()) {
        // The order hides the switch: the surface is black before the players change, and the
        // fade-in waits until the new video plays or its waits have run out.
        auto abblende = Tween::Color(engine(), videoMaterial, kTint, kBlack, _tweenMaterialDuration);
        co_await abblende;
        co_await MoveToNextRoutine();
        auto aufblende = Tween::Color(engine(), videoMaterial, kTint, kWhite, _tweenMaterialDuration);
        co_await aufblende;
        co_return;
    }
    // Set before the closing fade, which is not awaited, so whoever reads the flag may see it
    // about 1.5 seconds before the surface is black.
    Finished = true;
    for (const Ref<VideoPlayer>& spieler : videoPlayers) {
        if (VideoPlayer* vp = spieler.Get()) {
            PutAtRest(*vp, false);
        }
    }
    (void)Tween::Color(engine(), videoMaterial, kTint, kBlack, kFinalFadeSeconds);
}

Routine GameManager::MoveToNextRoutine() {
    for (int i = 0; i < static_cast<int>(videoPlayers.size()); ++i) {
        if (VideoPlayer* vp = Player(i)) {
            // The new stage's player is reset too, so it starts from time 0 whatever was done with
            // it before.
            PutAtRest(*vp, i == _stageIndex);
        }
    }
    currentVideoPlayer = Player(_stageIndex);
    if (VideoPlayer* vp = currentVideoPlayer.Get()) {
        vp->isLooping = false;
    }
    // Advance has stopped these already; this covers a direct call of this public method.
    for (RoutineHandle* h : {&_standbildRoutine, &_gnadenfristRoutine}) {
        h->Stop();
        h->Reset();
    }
    // Cleared only once index and player are the new ones. Any earlier, a late request from the
    // old stage could start a second advance and skip this one.
    _videoFinishedHandled = false;
    SetActiveIfPresent(loadingHourglass, true);
    if (VideoPlayer* vp = currentVideoPlayer.Get()) {
        vp->Prepare();
    }
    Routine vorbereitung = WaitForPrepare(currentVideoPlayer);
    co_await std::move(vorbereitung);
    WarnIfStageTooShort();
    // Started before Play, so the task is already watching when the video begins to run.
    StartStageTask();

    // A copy, so the wait below keeps to this stage's player even if `currentVideoPlayer` is set
    // to another one meanwhile.
    const Ref<VideoPlayer> spieler = currentVideoPlayer;
    if (VideoPlayer* vp = spieler.Get()) {
        vp->Play();
    }
    // A player may report that it is playing only some frames after Play. One that has gone ends
    // the wait at once.
    Routine start = WaitWhile(
        [spieler] {
            const VideoPlayer* vp = spieler.Get();
            return vp && (!vp->isPrepared() || !vp->isPlaying());
        },
        kStartLimitSeconds);
    co_await std::move(start);
    const VideoPlayer* vp = spieler.Get();
    // A video that did not start is only logged here; how the stage goes on is left to the dropout
    // watch started below.
    if (!vp || !vp->isPlaying()) {
        Log::Error(
            Format("Video at index {0} did not start playing within {1} seconds.", _stageIndex, kStartLimitSeconds),
            this);
    }
    SetActiveIfPresent(loadingHourglass, false);
    StartDropoutWatchIfNeeded();
}

void GameManager::StartStageTask() {
    // Advance raises the index before it gets here, and StartSequence starts the first basket task
    // itself, so case 0 is reached only when MoveToNextRoutine is called with the index still at
    // 0. From index 4 on, no task is started.
    switch (_stageIndex) {
        case 0:
            StartBasketRoutine();
            break;
        case 1:
            StartFireRoutine();
            break;
        case 2:
            StartQuiz1Routine();
            break;
        case 3:
            StartQuiz2Routine();
            break;
        default:
            break;
    }
}

// Does not tell its caller why it ended, so callers test their condition again afterwards. At a
// time scale of 0 the elapsed time stands still, and the limit with it, while the condition is
// still tested each frame.
Routine GameManager::WaitWhile(std::function<bool()> bedingung, float zeitgrenze) {
    float verstrichen = 0.0f;
    while (bedingung() && verstrichen < zeitgrenze) {
        verstrichen += engine().time().deltaTime;
        co_await NextFrame{};
    }
}

Routine GameManager::WaitForPrepare(Ref<VideoPlayer> spieler) {
    // A player that has gone counts as ready, which ends the waits at once. It also means that a
    // true result proves the player exists, which the retry below relies on when it uses `spieler`
    // without a test.
    const auto nichtBereit = [spieler] {
        const VideoPlayer* vp = spieler.Get();
        return vp && !vp->isPrepared();
    };
    Routine erste = WaitWhile(nichtBereit, kPrepareLimitSeconds);
    co_await std::move(erste);
    if (!nichtBereit()) {
        co_return;
    }
    Log::Error(Format("Video at index {0} failed to prepare within {1} seconds, retrying once...", _stageIndex,
                      kPrepareLimitSeconds),
               this);
    spieler->Prepare();
    Routine zweite = WaitWhile(nichtBereit, kPrepareLimitSeconds);
    co_await std::move(zweite);
    // Two waits of 15 seconds bound the whole at about 30 seconds of scaled time. A second failure
    // is logged and the routine returns as usual, so the caller goes on and calls Play all the
    // same.
    if (nichtBereit()) {
        Log::Error(Format("Video at index {0} still not prepared after retry.", _stageIndex), this);
    }
}

}  // namespace obl
