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
//   TEST_F(MyTest, ...) { Baue(); ASSERT_TRUE(LaufeBisStation(0)); ... }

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
    // Frames of 1/64 s add up exactly, so "after 15 s" means exactly that.
    static constexpr double kFrame = 1.0 / 64.0;
    static constexpr int kStationen = 5;
    static constexpr int kStoecke = 6;
    static constexpr int kAntworten = 3;
    /// The index of the right answer among a panel's buttons.
    static constexpr int kQuiz1Richtig = 1;
    static constexpr int kQuiz2Richtig = 0;
    static constexpr double kVideoLaenge = 40.0;
    static constexpr double kBildrate = 25.0;
    static constexpr double kVorbereitung = 0.25;
    static constexpr float kAufgabenZeit = 5.0f;
    static constexpr Color kSchwarz{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr Color kWeiss{1.0f, 1.0f, 1.0f, 1.0f};

    /// Clip lengths in seconds of the task sounds.
    struct Tonlaengen {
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
        engine().AddSceneToBuild({"Oefen", "Assets/Scenes/Oefen.unity", [this](Engine& e) { BaueSzene(e); }});
        // Left over from an earlier experience: the sequence must clear it.
        GameManager::Finished = true;
    }
    ~StovesHarness() {
        VideoPlayer::SetDefaultBackendFactory({});
        GameManager::Finished = false;
    }

    // --- the video store -----------------------------------------------------------
    std::filesystem::path Ordner() const { return data / "Videos" / "oefen"; }
    static std::string Name(int slot) { return "oefen-0" + std::to_string(slot) + ".mp4"; }
    std::string Pfad(int slot) const { return (Ordner() / Name(slot)).string(); }

    /// Lays the videos of `slots` down with their manifest entries, each a
    /// scripted clip of kVideoLaenge unless `clip` says otherwise.
    void LegeAb(const std::vector<int>& slots, const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LocalManifest m;
        for (int slot : slots) {
            TempDir::Write(Ordner() / Name(slot), "video");
            m.Set(slot, std::string(64, 'a'), Name(slot));
            ScriptedVideoBackend::Clip c{
                .length = kVideoLaenge, .frameRate = kBildrate, .prepareSeconds = kVorbereitung};
            if (clip) {
                clip(slot, c);
            }
            clips->clips[Pfad(slot)] = c;
        }
        ASSERT_EQ(test::Failure(m.Save((Ordner() / "manifest.local.json").string())), std::nullopt);
        _abgelegt = true;
    }
    void LegeAlleAb(const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LegeAb({1, 2, 3, 4, 5}, clip);
    }

    // --- the scene --------------------------------------------------------------------
    /// Loads the scene (laying all videos down first unless a test did);
    /// `einrichten` changes the sequence's settings before it wakes, at this
    /// and at every later build of the scene.
    void Baue(std::function<void(GameManager&)> einrichten = {}) {
        if (!_abgelegt) {
            LegeAlleAb();
        }
        _einrichten = std::move(einrichten);
        engine().LoadSceneImmediately(0);
    }

    // --- the clock ----------------------------------------------------------------------
    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }
    bool LaufeBis(const std::function<bool()>& bedingung, double hoechstens = 600.0) {
        return RunUntil(bedingung, static_cast<int>(hoechstens / kFrame), kFrame);
    }
    /// Until stage `station` plays its video.
    bool LaufeBisStation(int station, double hoechstens = 600.0) {
        return LaufeBis([this, station] { return SpieltStation(station); }, hoechstens);
    }
    /// Until the current stage's task is shown.
    bool LaufeBisAufgabe(double hoechstens = 600.0) {
        return LaufeBis([this] { return GameManagerSeam::_warteAufAufgabe(*gm); }, hoechstens);
    }

    // --- what a test looks at -------------------------------------------------------
    int Station() const { return GameManagerSeam::_stageIndex(*gm); }
    bool SpieltStation(int station) const {
        const VideoPlayer* vp = gm->currentVideoPlayer.Get();
        return Station() == station && vp == spieler[static_cast<std::size_t>(station)] && vp->isPlaying();
    }
    VideoPlayer& Aktueller() const { return *gm->currentVideoPlayer; }
    /// The volume of the current player's sound.
    float Videoton() const { return Aktueller().GetTargetAudioSource(0)->volume; }
    Color Tint() const { return material->GetColor("_Tint"); }
    /// Moves the current video to `rest` seconds before its end.
    void SpringeVorsEnde(double rest) { Aktueller().SetTime(Aktueller().length() - rest); }

    // --- what a task does ----------------------------------------------------------------
    /// Completes the open task as a task handler does, with `ton` as the
    /// sound that follows and the stage's end after its length.
    void SchliesseAufgabeAb(AudioSource* ton) {
        GameManagerSeam::_warteAufAufgabe(*gm) = false;
        Aktueller().isLooping = false;
        gm->BeendeStandbildFallsAktiv();
        gm->PlayAudioOverVideo(ton);
        GameManagerSeam::_skipRoutine(*gm) = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(ton));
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
    Tonlaengen tonlaengen;
    std::vector<float> routinesTimings{kAufgabenZeit, kAufgabenZeit, kAufgabenZeit, kAufgabenZeit};
    /// When set, the scene has a VideoDownloader for this content server
    /// (base URL ending in "/") and the sequence syncs through it.
    std::optional<std::string> downloaderUrl;
    int aufbauten = 0;

    // Refreshed with each build of the scene.
    GameManager* gm = nullptr;
    std::shared_ptr<Material> material;
    meta::CameraRig* rig = nullptr;
    Transform* inhalt = nullptr;
    Recenterer* recenterer = nullptr;
    VideoDownloader* downloader = nullptr;
    SceneObject* sanduhr = nullptr;
    std::vector<VideoPlayer*> spieler;
    std::vector<AudioSource*> spielerTon;
    std::vector<std::shared_ptr<RenderTexture>> spielerZiel;
    StickCounter* korb = nullptr;
    StickCounter* feuerstelle = nullptr;
    Fireplace* feuer = nullptr;
    ParticleSystem* flammen = nullptr;
    std::vector<Stick*> stoecke;
    SceneObject* quiz1 = nullptr;
    SceneObject* quiz2 = nullptr;
    std::vector<xr::SimpleInteractable*> quiz1Antworten;
    std::vector<xr::SimpleInteractable*> quiz2Antworten;
    Image* quiz1Rahmen = nullptr;
    Image* quiz2Rahmen = nullptr;
    ParticleSystem* quiz1Feuerwerk = nullptr;
    ParticleSystem* quiz2Feuerwerk = nullptr;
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
    void BaueSzene(Engine& e) {
        ++aufbauten;
        _antwortAbos.clear();
        rig = &e.CreateObject("KameraRig").AddComponent<meta::CameraRig>();
        rig->CreateAnchors().SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        material = std::make_shared<Material>(nullptr);
        material->SetColor("_Tint", kWeiss);

        SceneObject& wurzel = e.CreateObject("Inhalt");
        inhalt = &wurzel.transform();
        recenterer = &e.CreateObject("Recenterer").AddComponent<Recenterer>();
        recenterer->globalParent = inhalt;
        recenterer->cameraRig = rig;
        sanduhr = &e.CreateObject("Sanduhr", &wurzel);
        sanduhr->SetActive(false);

        BaueSpieler(e);
        BaueStockaufgaben(e, wurzel);
        BaueQuiz(e, wurzel, 1);
        BaueQuiz(e, wurzel, 2);
        BaueToene(e);

        downloader = nullptr;
        if (downloaderUrl) {
            downloader = &e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
            downloader->baseUrl = *downloaderUrl;
            downloader->cameraRig = rig;
        }

        gm = &e.CreateObject("GameManager").AddComponent<GameManager>();
        VerbindeMitGameManager();
        VerbindeAntworten();
        if (_einrichten) {
            _einrichten(*gm);
        }
    }

    void BaueSpieler(Engine& e) {
        spieler.clear();
        spielerTon.clear();
        spielerZiel.clear();
        for (int i = 0; i < kStationen; ++i) {
            SceneObject& o = e.CreateObject("VideoPlayer" + std::to_string(i + 1));
            auto& vp = o.AddComponent<VideoPlayer>();
            auto& ton = o.AddComponent<AudioSource>();
            // As in the scene: the video stands while the headset is off.
            vp.timeReference = VideoTimeReference::InternalTime;
            vp.audioOutputMode = VideoAudioOutputMode::AudioSource;
            vp.SetTargetAudioSource(0, &ton);
            vp.targetTexture = std::make_shared<RenderTexture>(16, 8);
            vp.targetTexture->Create();
            spieler.push_back(&vp);
            spielerTon.push_back(&ton);
            spielerZiel.push_back(vp.targetTexture);
        }
    }

    static StickCounter& BaueZone(Engine& e, SceneObject& wurzel, const char* name, Vec3 ort, Vec3 groesse) {
        SceneObject& o = e.CreateObject(name, &wurzel);
        o.transform().localPosition = ort;
        auto& zone = o.AddComponent<BoxCollider>();
        zone.isTrigger = true;
        zone.size = groesse;
        return o.AddComponent<StickCounter>();
    }

    void BaueStockaufgaben(Engine& e, SceneObject& wurzel) {
        korb = &BaueZone(e, wurzel, "Basket", {0.5f, 0.0f, 1.0f}, {0.4f, 0.4f, 0.4f});
        feuerstelle = &BaueZone(e, wurzel, "Fireplace", {-0.6f, 0.0f, 1.5f}, {0.6f, 0.6f, 0.6f});
        SceneObject& feuerObjekt = e.CreateObject("Fire", &feuerstelle->gameObject());
        auto& feuerZone = feuerObjekt.AddComponent<BoxCollider>();
        feuerZone.isTrigger = true;
        feuerZone.size = {0.3f, 0.3f, 0.3f};
        feuer = &feuerObjekt.AddComponent<Fireplace>();
        flammen = &e.CreateObject("FireAddPS", &feuerObjekt).AddComponent<ParticleSystem>();
        feuer->fireAddPS = flammen;

        SceneObject& tisch = e.CreateObject("Tisch", &wurzel);
        tisch.transform().localPosition = {0.0f, 0.0f, 0.6f};
        stoecke.clear();
        for (int i = 0; i < kStoecke; ++i) {
            SceneObject& o = e.CreateObject("Stick" + std::to_string(i + 1), &tisch);
            o.transform().localPosition = {-0.5f + 0.2f * static_cast<float>(i), 0.0f, 0.0f};
            auto& form = o.AddComponent<BoxCollider>();
            form.size = {0.3f, 0.04f, 0.04f};
            auto& koerper = o.AddComponent<Rigidbody>();
            koerper.isKinematic = true;
            koerper.useGravity = false;
            auto& stick = o.AddComponent<Stick>();
            stick.cameraRig = rig;
            stoecke.push_back(&stick);
        }
    }

    void BaueQuiz(Engine& e, SceneObject& wurzel, int nummer) {
        const std::string name = "Quiz" + std::to_string(nummer);
        SceneObject& panel = e.CreateObject(name, &wurzel);
        panel.transform().localPosition = {0.0f, 0.7f, 2.0f};
        std::vector<xr::SimpleInteractable*>& antworten = nummer == 1 ? quiz1Antworten : quiz2Antworten;
        antworten.clear();
        for (int i = 0; i < kAntworten; ++i) {
            SceneObject& knopf = e.CreateObject(name + "Answer" + std::to_string(i + 1), &panel);
            antworten.push_back(&knopf.AddComponent<xr::SimpleInteractable>());
        }
        SceneObject& rahmen = e.CreateObject(name + "CorrectFrame", &panel);
        rahmen.SetActive(false);
        SceneObject& feuerwerk = e.CreateObject(name + "Firework", &panel);
        feuerwerk.SetActive(false);
        (nummer == 1 ? quiz1 : quiz2) = &panel;
        (nummer == 1 ? quiz1Rahmen : quiz2Rahmen) = &rahmen.AddComponent<Image>();
        (nummer == 1 ? quiz1Feuerwerk : quiz2Feuerwerk) = &feuerwerk.AddComponent<ParticleSystem>();
    }

    static AudioSource* BaueTon(Engine& e, const char* name, float sekunden) {
        constexpr int kRate = 16000;
        auto& ton = e.CreateObject(name).AddComponent<AudioSource>();
        ton.clip = AudioClip::Create(name, static_cast<int>(sekunden * kRate), 1, kRate, false);
        return &ton;
    }

    void BaueToene(Engine& e) {
        const Tonlaengen& l = tonlaengen;
        reminderAudioBasket = BaueTon(e, "ReminderBasket", l.reminderBasket);
        reminderAudioFire = BaueTon(e, "ReminderFire", l.reminderFire);
        superAudio = BaueTon(e, "Super", l.super);
        quizGeneralCorrect = BaueTon(e, "QuizGeneralCorrect", l.generalCorrect);
        quizGeneralIncorrect = BaueTon(e, "QuizGeneralIncorrect", l.generalIncorrect);
        quiz1Correct = BaueTon(e, "Quiz1Correct", l.quiz1Correct);
        quiz1Incorrect = BaueTon(e, "Quiz1Incorrect", l.quiz1Incorrect);
        quiz1Explanation = BaueTon(e, "Quiz1Explanation", l.quiz1Explanation);
        quiz2Explanation = BaueTon(e, "Quiz2Explanation", l.quiz2Explanation);
    }

    void VerbindeMitGameManager() {
        GameManager& g = *gm;
        g.basket = korb;
        g.fireplace = feuerstelle;
        for (Stick* s : stoecke) {
            g.sticks.emplace_back(s);
        }
        g.quizGroup1 = quiz1;
        g.quizGroup2 = quiz2;
        for (xr::SimpleInteractable* a : quiz1Antworten) {
            g.quizGroup1Interactables.emplace_back(a);
        }
        for (xr::SimpleInteractable* a : quiz2Antworten) {
            g.quizGroup2Interactables.emplace_back(a);
        }
        g.quiz1CorrectFrame = quiz1Rahmen;
        g.quiz2CorrectFrame = quiz2Rahmen;
        g.quiz1Firework = quiz1Feuerwerk;
        g.quiz2Firework = quiz2Feuerwerk;
        g.loadingHourglass = sanduhr;
        g.recenterer = recenterer;
        g.cameraRig = rig;
        g.videoDownloader = downloader;
        for (int i = 0; i < kStationen; ++i) {
            g.videoPlayers.emplace_back(spieler[static_cast<std::size_t>(i)]);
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
    void VerbindeAntworten() {
        for (int i = 0; i < kAntworten; ++i) {
            GameManager* g = gm;
            const bool richtig1 = i == kQuiz1Richtig;
            const bool richtig2 = i == kQuiz2Richtig;
            _antwortAbos.push_back(quiz1Antworten[static_cast<std::size_t>(i)]->selectEntered.Subscribe(
                [g, richtig1] { g->OnQuiz1AnswerButtonPressed(richtig1); }));
            _antwortAbos.push_back(quiz2Antworten[static_cast<std::size_t>(i)]->selectEntered.Subscribe(
                [g, richtig2] { g->OnQuiz2AnswerButtonPressed(richtig2); }));
        }
    }

    std::function<void(GameManager&)> _einrichten;
    std::vector<Subscription> _antwortAbos;
    bool _abgelegt = false;
};

/// GoogleTest fixture around StovesHarness.
class StovesTest : public ::testing::Test, public StovesHarness {};

}  // namespace obl::test
