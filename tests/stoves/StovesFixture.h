#pragma once
// The stoves scene of the tests: a scene "Oefen" in the build with the
// GameManager, one player per stage on scripted clips that lie as files in a
// real video store with a real local manifest, each player's sound on its
// own audio source, the basket's and the fireplace's counting zones with the
// fire's trigger inside the fireplace's, six sticks with rigid bodies, both
// quiz panels with answer buttons wired to their handlers, the task sounds
// with silent clips of known length, the 360° material, a head, a content
// root with its Recenterer and the hourglass. Being a scene of the build, it
// can be reloaded as the headset mount handling does; every pointer below is
// refreshed with each build.
//
//   class MyTest : public test::StovesTest {};
//   TEST_F(MyTest, ...) { Build(); ASSERT_TRUE(RunToStage(0)); ... }

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/LocalManifest.h"
#include "content/VideoDownloader.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/Material.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderTexture.h"
#include "engine/Rigidbody.h"
#include "engine/ScriptedVideoBackend.h"
#include "engine/VideoPlayer.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/xr/SimpleInteractable.h"
#include "stoves/Fireplace.h"
#include "stoves/GameManager.h"
#include "stoves/Stick.h"
#include "stoves/StickCounter.h"
#include "tests/stoves/GameManagerSeam.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::test {

class StovesHarness : public EngineHarness {
public:
    static constexpr int kStages = 5;
    static constexpr int kSticks = 6;
    static constexpr int kAnswers = 3;
    /// The index of the right answer among a panel's buttons.
    static constexpr int kQuiz1Right = 1;
    static constexpr int kQuiz2Right = 0;
    static constexpr double kVideoLength = 40.0;
    static constexpr double kFrameRate = 25.0;
    static constexpr double kPreparation = 0.25;
    static constexpr float kTaskTime = 5.0f;
    static constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

    /// Clip lengths in seconds of the task sounds.
    struct SoundLengths {
        float reminderBasket = 2.0f;
        float reminderFire = 2.5f;
        float super = 3.0f;
        float generalCorrect = 1.0f;
        float generalIncorrect = 1.25f;
        float quiz1Correct = 1.5f;
        float quiz1Incorrect = 1.75f;
        float quiz1Explanation = 4.0f;
        float quiz2Explanation = 4.5f;
    };

    StovesHarness() {
        engine().persistentDataPath = data.str();
        VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(clips));
        engine().AddSceneToBuild({"Oefen", "Assets/Scenes/Oefen.unity", [this](Engine& e) { BuildScene(e); }});
        // Left over from an earlier experience: the sequence must clear it.
        GameManager::Finished = true;
    }
    ~StovesHarness() {
        VideoPlayer::SetDefaultBackendFactory({});
        GameManager::Finished = false;
    }

    // --- the video store -----------------------------------------------------------
    std::filesystem::path Folder() const { return data / "Videos" / "oefen"; }
    static std::string Name(int slot) { return "oefen-0" + std::to_string(slot) + ".mp4"; }
    std::string Path(int slot) const { return (Folder() / Name(slot)).string(); }

    /// Lays the videos of `slots` down with their manifest entries, each a
    /// scripted clip of kVideoLength unless `clip` says otherwise.
    void StoreVideos(const std::vector<int>& slots,
                     const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LocalManifest m;
        for (int slot : slots) {
            TempDir::Write(Folder() / Name(slot), "video");
            m.Set(slot, std::string(64, 'a'), Name(slot));
            ScriptedVideoBackend::Clip c{
                .length = kVideoLength, .frameRate = kFrameRate, .prepareSeconds = kPreparation};
            if (clip) {
                clip(slot, c);
            }
            clips->clips[Path(slot)] = c;
        }
        ASSERT_EQ(test::Failure(m.Save((Folder() / "manifest.local.json").string())), std::nullopt);
        _stored = true;
    }
    void StoreAllVideos(const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        StoreVideos({1, 2, 3, 4, 5}, clip);
    }

    // --- the scene --------------------------------------------------------------------
    /// Loads the scene (laying all videos down first unless a test did);
    /// `setup` changes the sequence's settings before it wakes, at this
    /// and at every later build of the scene.
    void Build(std::function<void(GameManager&)> setup = {}) {
        if (!_stored) {
            StoreAllVideos();
        }
        _setup = std::move(setup);
        engine().LoadSceneImmediately(0);
    }

    // --- the clock ----------------------------------------------------------------------
    bool RunUntilWithin(const std::function<bool()>& condition, double limitSeconds = 600.0) {
        return RunUntil(condition, static_cast<int>(limitSeconds / kExactFrame), kExactFrame);
    }
    /// Until stage `station` plays its video.
    bool RunToStage(int station, double limitSeconds = 600.0) {
        return RunUntilWithin([this, station] { return PlaysStage(station); }, limitSeconds);
    }
    /// Until the current stage's task is shown.
    bool RunToTask(double limitSeconds = 600.0) {
        return RunUntilWithin([this] { return GameManagerSeam::_warteAufAufgabe(*gm); }, limitSeconds);
    }

    // --- what a test looks at -------------------------------------------------------
    int CurrentStage() const { return GameManagerSeam::_stageIndex(*gm); }
    bool PlaysStage(int station) const {
        const VideoPlayer* vp = gm->currentVideoPlayer.Get();
        return CurrentStage() == station && vp == players[static_cast<std::size_t>(station)] && vp->isPlaying();
    }
    VideoPlayer& Current() const { return *gm->currentVideoPlayer; }
    /// The volume of the current player's sound.
    float VideoVolume() const { return Current().GetTargetAudioSource(0)->volume; }
    Color Tint() const { return material->GetColor("_Tint"); }
    /// Moves the current video to `rest` seconds before its end.
    void SkipToBeforeTheEnd(double rest) { Current().SetTime(Current().length() - rest); }

    // --- what a task does ----------------------------------------------------------------
    /// Completes the open task as a task handler does, with `soundName` as the
    /// sound that follows and the stage's end after its length.
    void CompleteTask(AudioSource* soundName) {
        GameManagerSeam::_warteAufAufgabe(*gm) = false;
        Current().isLooping = false;
        gm->BeendeStandbildFallsAktiv();
        gm->PlayAudioOverVideo(soundName);
        GameManagerSeam::_skipRoutine(*gm) = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(soundName));
    }
    /// Opens a task on the current stage as a task routine does.
    void OpenTask() {
        GameManagerSeam::_warteAufAufgabe(*gm) = true;
        GameManagerSeam::_standbildRoutine(*gm) =
            gm->StartRoutine(gm->StandbildHalten(gm->currentVideoPlayer, GameManagerSeam::_stageIndex(*gm)));
    }

    TempDir data;
    LogCapture log;
    std::shared_ptr<ScriptedVideoBackend::Library> clips = std::make_shared<ScriptedVideoBackend::Library>();
    SoundLengths soundLengths;
    std::vector<float> routinesTimings{kTaskTime, kTaskTime, kTaskTime, kTaskTime};
    /// When set, the scene has a VideoDownloader for this content server
    /// (base URL ending in "/") and the sequence syncs through it.
    std::optional<std::string> downloaderUrl;
    int builds = 0;

    // Refreshed with each build of the scene.
    GameManager* gm = nullptr;
    std::shared_ptr<Material> material;
    meta::CameraRig* rig = nullptr;
    Transform* inhalt = nullptr;
    Recenterer* recenterer = nullptr;
    VideoDownloader* downloader = nullptr;
    SceneObject* hourglass = nullptr;
    std::vector<VideoPlayer*> players;
    std::vector<AudioSource*> playerSound;
    std::vector<std::shared_ptr<RenderTexture>> playerTarget;
    StickCounter* basketCounter = nullptr;
    StickCounter* fireplaceCounter = nullptr;
    Fireplace* fireComponent = nullptr;
    ParticleSystem* flames = nullptr;
    std::vector<Stick*> allSticks;
    SceneObject* quiz1 = nullptr;
    SceneObject* quiz2 = nullptr;
    std::vector<xr::SimpleInteractable*> quiz1Answers;
    std::vector<xr::SimpleInteractable*> quiz2Answers;
    Image* quiz1Frame = nullptr;
    Image* quiz2Frame = nullptr;
    ParticleSystem* quiz1Fireworks = nullptr;
    ParticleSystem* quiz2Fireworks = nullptr;
    AudioSource* reminderAudioBasket = nullptr;
    AudioSource* reminderAudioFire = nullptr;
    AudioSource* superAudio = nullptr;
    AudioSource* quizGeneralCorrect = nullptr;
    AudioSource* quizGeneralIncorrect = nullptr;
    AudioSource* quiz1Correct = nullptr;
    AudioSource* quiz1Incorrect = nullptr;
    AudioSource* quiz1Explanation = nullptr;
    AudioSource* quiz2Explanation = nullptr;

private:
    void BuildScene(Engine& e) {
        ++builds;
        _answerSubscriptions.clear();
        rig = &e.CreateObject("KameraRig").AddComponent<meta::CameraRig>();
        rig->CreateAnchors().SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        material = std::make_shared<Material>(nullptr);
        material->SetColor("_Tint", kWhite);

        SceneObject& rootObject = e.CreateObject("Inhalt");
        inhalt = &rootObject.transform();
        recenterer = &e.CreateObject("Recenterer").AddComponent<Recenterer>();
        recenterer->globalParent = inhalt;
        recenterer->cameraRig = rig;
        hourglass = &e.CreateObject("Sanduhr", &rootObject);
        hourglass->SetActive(false);

        BuildPlayers(e);
        BuildStickTasks(e, rootObject);
        BuildQuiz(e, rootObject, 1);
        BuildQuiz(e, rootObject, 2);
        BuildSounds(e);

        downloader = nullptr;
        if (downloaderUrl) {
            downloader = &e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
            downloader->baseUrl = *downloaderUrl;
            downloader->cameraRig = rig;
        }

        gm = &e.CreateObject("GameManager").AddComponent<GameManager>();
        ConnectToGameManager();
        ConnectAnswers();
        if (_setup) {
            _setup(*gm);
        }
    }

    void BuildPlayers(Engine& e) {
        players.clear();
        playerSound.clear();
        playerTarget.clear();
        for (int i = 0; i < kStages; ++i) {
            SceneObject& o = e.CreateObject("VideoPlayer" + std::to_string(i + 1));
            auto& vp = o.AddComponent<VideoPlayer>();
            auto& soundName = o.AddComponent<AudioSource>();
            // As in the scene: the video stands while the headset is off.
            vp.timeReference = VideoTimeReference::InternalTime;
            vp.audioOutputMode = VideoAudioOutputMode::AudioSource;
            vp.SetTargetAudioSource(0, &soundName);
            vp.targetTexture = std::make_shared<RenderTexture>(16, 8);
            vp.targetTexture->Create();
            players.push_back(&vp);
            playerSound.push_back(&soundName);
            playerTarget.push_back(vp.targetTexture);
        }
    }

    static StickCounter& BuildZone(Engine& e, SceneObject& rootObject, const char* name, Vec3 location, Vec3 extent) {
        SceneObject& o = e.CreateObject(name, &rootObject);
        o.transform().localPosition = location;
        auto& zone = o.AddComponent<BoxCollider>();
        zone.isTrigger = true;
        zone.size = extent;
        return o.AddComponent<StickCounter>();
    }

    void BuildStickTasks(Engine& e, SceneObject& rootObject) {
        basketCounter = &BuildZone(e, rootObject, "Basket", {0.5f, 0.0f, 1.0f}, {0.4f, 0.4f, 0.4f});
        fireplaceCounter = &BuildZone(e, rootObject, "Fireplace", {-0.6f, 0.0f, 1.5f}, {0.6f, 0.6f, 0.6f});
        SceneObject& fireObject = e.CreateObject("Fire", &fireplaceCounter->gameObject());
        auto& fireZone = fireObject.AddComponent<BoxCollider>();
        fireZone.isTrigger = true;
        fireZone.size = {0.3f, 0.3f, 0.3f};
        fireComponent = &fireObject.AddComponent<Fireplace>();
        flames = &e.CreateObject("FireAddPS", &fireObject).AddComponent<ParticleSystem>();
        fireComponent->fireAddPS = flames;

        SceneObject& table = e.CreateObject("Tisch", &rootObject);
        table.transform().localPosition = {0.0f, 0.0f, 0.6f};
        allSticks.clear();
        for (int i = 0; i < kSticks; ++i) {
            SceneObject& o = e.CreateObject("Stick" + std::to_string(i + 1), &table);
            o.transform().localPosition = {-0.5f + 0.2f * static_cast<float>(i), 0.0f, 0.0f};
            auto& form = o.AddComponent<BoxCollider>();
            form.size = {0.3f, 0.04f, 0.04f};
            auto& body = o.AddComponent<Rigidbody>();
            body.isKinematic = true;
            body.useGravity = false;
            auto& stick = o.AddComponent<Stick>();
            stick.cameraRig = rig;
            allSticks.push_back(&stick);
        }
    }

    void BuildQuiz(Engine& e, SceneObject& rootObject, int number) {
        const std::string name = "Quiz" + std::to_string(number);
        SceneObject& panel = e.CreateObject(name, &rootObject);
        panel.transform().localPosition = {0.0f, 0.7f, 2.0f};
        std::vector<xr::SimpleInteractable*>& answers = number == 1 ? quiz1Answers : quiz2Answers;
        answers.clear();
        for (int i = 0; i < kAnswers; ++i) {
            SceneObject& button = e.CreateObject(name + "Answer" + std::to_string(i + 1), &panel);
            answers.push_back(&button.AddComponent<xr::SimpleInteractable>());
        }
        SceneObject& rightFrame = e.CreateObject(name + "CorrectFrame", &panel);
        rightFrame.SetActive(false);
        SceneObject& fireworks = e.CreateObject(name + "Firework", &panel);
        fireworks.SetActive(false);
        (number == 1 ? quiz1 : quiz2) = &panel;
        (number == 1 ? quiz1Frame : quiz2Frame) = &rightFrame.AddComponent<Image>();
        (number == 1 ? quiz1Fireworks : quiz2Fireworks) = &fireworks.AddComponent<ParticleSystem>();
    }

    static AudioSource* BuildSound(Engine& e, const char* name, float duration) {
        constexpr int kRate = 16000;
        auto& soundName = e.CreateObject(name).AddComponent<AudioSource>();
        soundName.clip = AudioClip::Create(name, static_cast<int>(duration * kRate), 1, kRate, false);
        return &soundName;
    }

    void BuildSounds(Engine& e) {
        const SoundLengths& l = soundLengths;
        reminderAudioBasket = BuildSound(e, "ReminderBasket", l.reminderBasket);
        reminderAudioFire = BuildSound(e, "ReminderFire", l.reminderFire);
        superAudio = BuildSound(e, "Super", l.super);
        quizGeneralCorrect = BuildSound(e, "QuizGeneralCorrect", l.generalCorrect);
        quizGeneralIncorrect = BuildSound(e, "QuizGeneralIncorrect", l.generalIncorrect);
        quiz1Correct = BuildSound(e, "Quiz1Correct", l.quiz1Correct);
        quiz1Incorrect = BuildSound(e, "Quiz1Incorrect", l.quiz1Incorrect);
        quiz1Explanation = BuildSound(e, "Quiz1Explanation", l.quiz1Explanation);
        quiz2Explanation = BuildSound(e, "Quiz2Explanation", l.quiz2Explanation);
    }

    void ConnectToGameManager() {
        GameManager& g = *gm;
        g.basket = basketCounter;
        g.fireplace = fireplaceCounter;
        for (Stick* s : allSticks) {
            g.sticks.emplace_back(s);
        }
        g.quizGroup1 = quiz1;
        g.quizGroup2 = quiz2;
        for (xr::SimpleInteractable* a : quiz1Answers) {
            g.quizGroup1Interactables.emplace_back(a);
        }
        for (xr::SimpleInteractable* a : quiz2Answers) {
            g.quizGroup2Interactables.emplace_back(a);
        }
        g.quiz1CorrectFrame = quiz1Frame;
        g.quiz2CorrectFrame = quiz2Frame;
        g.quiz1Firework = quiz1Fireworks;
        g.quiz2Firework = quiz2Fireworks;
        g.loadingHourglass = hourglass;
        g.recenterer = recenterer;
        g.cameraRig = rig;
        g.videoDownloader = downloader;
        for (int i = 0; i < kStages; ++i) {
            g.videoPlayers.emplace_back(players[static_cast<std::size_t>(i)]);
            g.videoClips.push_back(Name(i + 1));
        }
        g.routinesTimings = routinesTimings;
        g.videoMaterial = material;
        g.reminderAudioBasket = reminderAudioBasket;
        g.reminderAudioFire = reminderAudioFire;
        g.superAudio = superAudio;
        g.quizGeneralCorrect = quizGeneralCorrect;
        g.quizGeneralIncorrect = quizGeneralIncorrect;
        g.quiz1Correct = quiz1Correct;
        g.quiz1Incorrect = quiz1Incorrect;
        g.quiz1Explanation = quiz1Explanation;
        g.quiz2Explanation = quiz2Explanation;
    }

    // As the scene connects each button to its quiz's handler with a fixed
    // argument.
    void ConnectAnswers() {
        for (int i = 0; i < kAnswers; ++i) {
            GameManager* g = gm;
            const bool right1 = i == kQuiz1Right;
            const bool right2 = i == kQuiz2Right;
            _answerSubscriptions.push_back(quiz1Answers[static_cast<std::size_t>(i)]->selectEntered.Subscribe(
                [g, right1] { g->OnQuiz1AnswerButtonPressed(right1); }));
            _answerSubscriptions.push_back(quiz2Answers[static_cast<std::size_t>(i)]->selectEntered.Subscribe(
                [g, right2] { g->OnQuiz2AnswerButtonPressed(right2); }));
        }
    }

    std::function<void(GameManager&)> _setup;
    std::vector<Subscription> _answerSubscriptions;
    bool _stored = false;
};

/// GoogleTest fixture around StovesHarness.
class StovesTest : public ::testing::Test, public StovesHarness {};

}  // namespace obl::test
