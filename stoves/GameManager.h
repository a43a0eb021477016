#pragma once
// The stoves experience: a guided sequence of 360° videos, one per stage.
// The first four stages each show a task while their video plays: three
// sticks into the basket, three into the fire, then two quizzes. A stage ends
// when its video ends with no task open, when the sound that follows a
// completed task has played for its length, or, with the task still open and
// the video held on its last picture, when the grace period runs out. After
// the last stage every player stops, the surface fades to black and
// `Finished` is set; the scene stays, and the headset mount handling starts
// it over when the headset is next put on.
//
// One player per stage; only the current one is enabled, the others are
// stopped with their render targets released, and a video is prepared only
// when its stage begins. The sequence runs on scaled time (it stands still
// while the headset is off) except for the grace period, which counts real
// time so that an open task cannot hold a visitor forever.
//
// Sources by concern: GameManager.cpp (start, stage switch, keys),
// GameManager_Standbild.cpp (still frame, grace period, sound over the
// video, skip), GameManager_Sticks.cpp (stick tasks), GameManager_Quiz.cpp
// (quizzes), GameManager_Dropout.cpp (a stage whose video does not play:
// a message panel, then the next stage). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/LocalManifest.h"
#include "engine/AudioSource.h"
#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/ParticleSystem.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/TestSeam.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "experience/ExperienceState.h"
#include "interaction/Meldungstafel.h"
#include "interaction/ReadablePanel.h"
#include "stoves/Stick.h"
#include "stoves/StickCounter.h"

namespace obl {

class Material;
class Recenterer;
class VideoDownloader;
namespace meta {
class CameraRig;
}  // namespace meta

class GameManager : public Component {
public:
    /// The stoves experience's id: its manifest on the server and its folder
    /// in the video store.
    static constexpr std::string_view ErlebnisKennung = "oefen";
    /// An experience has played to its end (the flag both experiences and
    /// the headset mount handling share).
    static inline bool& Finished = ExperienceState::finished;

    // --- settings (assigned by the scene) ----------------------------------------
    Ref<StickCounter> basket;
    Ref<StickCounter> fireplace;
    std::vector<Ref<Stick>> sticks;

    // "Quiz1"
    Ref<SceneObject> quizGroup1;
    /// The answer buttons' interaction components; disabled after an answer.
    std::vector<Ref<Component>> quizGroup1Interactables;
    Ref<Image> quiz1CorrectFrame;
    Ref<ParticleSystem> quiz1Firework;
    // "Quiz2"
    Ref<SceneObject> quizGroup2;
    std::vector<Ref<Component>> quizGroup2Interactables;
    Ref<Image> quiz2CorrectFrame;
    Ref<ParticleSystem> quiz2Firework;

    // "UI", "Positioning"
    /// Shown while a video is being prepared; optional.
    Ref<SceneObject> loadingHourglass;
    /// Places the content in front of the user whenever a task is shown; optional.
    Ref<Recenterer> recenterer;
    /// Source of the head for the message panel; optional.
    Ref<meta::CameraRig> cameraRig;

    // "Video"
    /// The current stage's player; set by the sequence.
    Ref<VideoPlayer> currentVideoPlayer;
    /// One per stage, by stage index.
    std::vector<Ref<VideoPlayer>> videoPlayers;
    /// Per stage, the file to play when the local manifest names none for
    /// the stage's slot; its length is the number of stages.
    std::vector<std::string> videoClips;
    /// Per task stage, the video time in seconds at which the task is shown.
    std::vector<float> routinesTimings;
    /// The 360° surface; its "_Tint" multiplies the picture.
    std::shared_ptr<Material> videoMaterial;
    /// Seconds of each fade between two stages.
    float _tweenMaterialDuration = 3.0f;

    // "Audio"
    Ref<AudioSource> reminderAudioBasket;
    Ref<AudioSource> reminderAudioFire;
    Ref<AudioSource> superAudio;
    Ref<AudioSource> quizGeneralCorrect;
    Ref<AudioSource> quizGeneralIncorrect;
    Ref<AudioSource> quiz1Correct;
    Ref<AudioSource> quiz1Incorrect;
    Ref<AudioSource> quiz1Explanation;
    Ref<AudioSource> quiz2Explanation;

    // "Video Download", "Ablauf", "Debug / Tools"
    /// Synchronises the "oefen" videos before the first stage; optional.
    Ref<VideoDownloader> videoDownloader;
    /// Seconds of real time an open task may hold the still frame; 0 or
    /// less holds it until the task is done.
    float standbildGnadenfristSekunden = 20.0f;
    /// Shows every task object at once and plays no video.
    bool objectPlacementTesting = false;
    /// Seconds of scaled time the message panel says that a stage's video
    /// does not play before the sequence moves on without it.
    float dropoutMessageSeconds = 10.0f;

    /// For running the scene inside an editor; nothing here reads it.
    std::string editorVideoBasePath;

    /// The number of stages: the entries of videoClips.
    int StageCount() const { return static_cast<int>(videoClips.size()); }
    /// Whether the player stands at the end of its video (the rule both
    /// experiences share).
    static bool IstKurzVorSchluss(const VideoPlayer& vp);

    // --- the sequence (GameManager.cpp) ------------------------------------------
    std::string VideosVerzeichnis() const;
    /// Absolute path of stage `index`'s video: the local manifest's file of
    /// slot index + 1, else videoClips[index].
    std::string GetVideoClipPath(int index) const;
    /// Every stage player's end (or loop point) lands here.
    void OnCurrentVideoFinished(VideoPlayer* source);
    /// Begins the advance to the next stage and returns at once.
    void AdvanceToNextStage();
    /// Switches to the video of `_stageIndex` and starts its task routine.
    Routine MoveToNextRoutine();

    // --- still frame, grace period, sound (GameManager_Standbild.cpp) -----------
    Routine StandbildHalten(Ref<VideoPlayer> vp, int stageAtStart);
    void StarteGnadenfristFallsNoetig(int stageIndex);
    Routine GnadenfristRoutine(int stageAtStart);
    void BeendeStandbildFallsAktiv();
    void PlayAudioOverVideo(AudioSource* audioSource);
    Routine WaitForAudioAndSkipVideo(Ref<AudioSource> audioSource);

    // --- stick tasks (GameManager_Sticks.cpp) ------------------------------------
    void StartBasketRoutine();
    void OnBasketStickCountChanged(int count);
    void StartFireRoutine();
    void OnFireStickCountChanged(int count);

    /// The stage-failure panel: nearer than the school's twin, so its text
    /// (the message panel's fixed size) is 1.3° high and reads with ease;
    /// its backing is ours, so it reads over bright video too.
    static constexpr Meldungstafel::Placement kDropoutPanelPlacement{1.5f, 0.2f, kReadablePanelOpacity};

    // --- how long a stage's sounds may take (GameManager_SoundLengths.cpp) -------
    /// The basket's reminder comes this long after the task was shown, in video time.
    static constexpr float kBasketReminderAfterSeconds = 20.0f;
    /// A quiz's answer shows this long before its sounds begin.
    static constexpr double kAnswerSoundsAfterSeconds = 0.25;
    /// Seconds of stage `index`'s video (`videoLaenge` long) by which every
    /// sound its task can start has ended, when the visitor acts at once: the
    /// task time plus its longest sequence of clips (0 for a stage without a
    /// task). A sound due after the video's end is never started.
    double SoundsEndOfStage(int index, double videoLaenge) const;
    /// At a stage's start: a warning when its video ends before its task's
    /// sounds could, so an author sees that a sound would be cut off.
    void WarnIfStageTooShort() const;

    // --- quizzes (GameManager_Quiz.cpp) ------------------------------------------
    void StartQuiz1Routine();
    void OnQuiz1AnswerButtonPressed(bool correctness);
    void StartQuiz2Routine();
    Routine Quiz2Routine();
    void OnQuiz2AnswerButtonPressed(bool correctness);

protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend struct TestSeam<GameManager>;

    // --- run-time state -----------------------------------------------------------
    RoutineHandle _currentRoutine;
    RoutineHandle _skipRoutine;
    RoutineHandle _standbildRoutine;
    RoutineHandle _gnadenfristRoutine;
    /// The sound last started over the video.
    Ref<AudioSource> _currentAudio;
    int _stageIndex = 0;
    /// An advance has begun for the current stage; further ones do nothing
    /// until the next stage's video is being prepared.
    bool _videoFinishedHandled = false;
    /// The current stage's task is shown and not yet completed.
    bool _warteAufAufgabe = false;
    std::optional<LocalManifest> _localManifest;
    /// Watches a stage whose video has not started and moves on without it.
    RoutineHandle _dropoutRoutine;
    /// The message panel ("Oefen_Meldung"), built on first use.
    Ref<Canvas> _meldungsCanvas;
    Ref<Text> _meldungsText;

    Routine StartSequence();
    Routine SyncVideos();
    void SetUpPlayers();
    void StartStageTask();
    Routine Advance();
    /// Waits while `bedingung` holds, at most `zeitgrenze` seconds of scaled
    /// time; tested before the first wait.
    Routine WaitWhile(std::function<bool()> bedingung, float zeitgrenze);
    /// The prepare wait with its one retry.
    Routine WaitForPrepare(Ref<VideoPlayer> vp);
    /// Stopped at time 0; enabled when `aktiv`, else disabled with its
    /// render target released.
    static void PutAtRest(VideoPlayer& vp, bool aktiv);
    VideoPlayer* Player(int index) const;
    void SetTaskObjectsShown(bool sichtbar);
    void SetTint(Color farbe);
    /// Gives the current player its sound back once the sound over it ends.
    Routine RestoreVideoSoundAfterSound();
    void LogMissingSettings() const;

    // A video that does not play (GameManager_Dropout.cpp).
    void StartDropoutWatchIfNeeded();
    Routine DropoutRoutine(int station);
    void ZeigeMeldung(const std::string& text);
    void RemoveMessage();
    Routine BasketRoutine();
    Routine FireRoutine();
    Routine Quiz1Routine();
    Routine Quiz1ExplanationRoutine(bool correctness);
    Routine Quiz2ExplanationRoutine(bool correctness);

    // What every task routine and handler does alike (GameManager_Sticks.cpp).
    /// The current player's time has reached the current stage's task time
    /// plus `spaeter` seconds (summed in single precision).
    bool TaskTimeReached(float spaeter) const;
    /// Waits until TaskTimeReached(0); then puts the content in front
    /// of the user, for the task to be shown there.
    Routine WaitForTaskTime();
    /// The task is open and the still-frame watch of its stage runs.
    void OpenTask();
    /// The task is done: the video runs on to its end, out of a still frame.
    void CloseTask();
    /// A stick task's zone counted `count`: at three the task is done, the
    /// zone's `listener` leaves, and the praise ends the stage.
    void SticksCounted(int count, const Ref<StickCounter>& zone, void (GameManager::*listener)(int));
    void ShowSticks(bool sichtbar);
    /// Shows or hides a setting's scene object; an absent setting is skipped.
    static void SetShown(SceneObject* objekt, bool sichtbar);
    static void SetShown(Component* teil, bool sichtbar);
};

}  // namespace obl
