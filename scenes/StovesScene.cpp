#include "scenes/StovesScene.h"

#include <memory>
#include <string>

#include "content/VideoDownloader.h"
#include "device/PermissionRequester.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderTexture.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "engine/Shader.h"
#include "engine/VideoPlayer.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/xr/SimpleInteractable.h"
#include "scenes/SceneParts.h"
#include "scenes/StovesSceneData.h"
#include "stoves/AnswerBinding.h"
#include "stoves/CountVoice.h"
#include "stoves/Fireplace.h"
#include "stoves/GameManager.h"
#include "stoves/PlayOnShow.h"
#include "stoves/ShelfHold.h"
#include "stoves/Stick.h"
#include "stoves/StickCounter.h"

namespace obl::scenes {

namespace {

constexpr Color kKnopfFarbe{0.2f, 0.2f, 0.2f, 0.95f};
constexpr Color kRahmenFarbe{0.25f, 0.85f, 0.35f, 1.0f};
constexpr Color kFeuerwerkFarbe{1.0f, 0.85f, 0.3f, 1.0f};

using Quader = StovesSceneData::Quader;

/// One player per stage, all decoding into the one picture of the 360°
/// surface; each plays its sound through its own source (track 0), which
/// the sequence mutes under the sounds it plays over the video.
void Stufen(Engine& e, GameManager& gm, const StovesSceneData& d) {
    auto bild = std::make_shared<RenderTexture>(d.bildBreite, d.bildHoehe);
    auto material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    material->name = "Oefen360";
    material->mainTexture = bild;
    gm.videoMaterial = material;
    for (std::size_t i = 0; i < d.videoClips.size(); ++i) {
        SceneObject& object = e.CreateObject("Stufe" + std::to_string(i + 1) + "Video");
        auto& player = object.AddComponent<VideoPlayer>();
        player.source = VideoSource::Url;
        player.playOnAwake = false;
        // The picture and the sound stand while the headset is off.
        player.timeReference = VideoTimeReference::InternalTime;
        player.targetTexture = bild;
        VideoTonQuelle(player);
        gm.videoPlayers.emplace_back(player);
    }
}

SceneObject& Quaderobjekt(Engine& e, const std::string& name, SceneObject& parent, const Quader& q, bool trigger) {
    SceneObject& object = e.CreateObject(name, &parent);
    object.transform().localPosition = q.mitte;
    auto& box = object.AddComponent<BoxCollider>();
    box.size = q.groesse;
    box.isTrigger = trigger;
    return object;
}

StickCounter& Zaehlzone(Engine& e, const std::string& name, SceneObject& parent, const Quader& q) {
    return Quaderobjekt(e, name, parent, q, true).AddComponent<StickCounter>();
}

/// The fireplace's counting zone with the fire and its flame burst inside.
StickCounter& Kamin(Engine& e, SceneObject& inhalt, const StovesSceneData& d) {
    StickCounter& zone = Zaehlzone(e, "Fireplace", inhalt, d.kamin);
    SceneObject& feuer = Quaderobjekt(e, "Feuer", zone.gameObject(), d.feuer, true);
    SceneObject& flammen = e.CreateObject("Flammen", &zone.gameObject());
    flammen.transform().localPosition = d.flammenOrt;
    auto& burst = flammen.AddComponent<ParticleSystem>();
    burst.duration = 0.8f;
    burst.gravity = {0.0f, 0.5f, 0.0f};
    feuer.AddComponent<Fireplace>().fireAddPS = burst;
    return zone;
}

/// The sticks on their bench, held there until a hand takes them.
void Stoecke(Engine& e, GameManager& gm, const Grundausstattung& g, const StovesSceneData& d) {
    for (std::size_t i = 0; i < d.stockOrte.size(); ++i) {
        SceneObject& object =
            Quaderobjekt(e, "Stick" + std::to_string(i + 1), g.inhalt, {d.stockOrte[i], d.stockGroesse}, false);
        auto& body = object.AddComponent<Rigidbody>();
        body.isKinematic = true;
        auto& stick = object.AddComponent<Stick>();
        stick.cameraRig = g.rig;
        auto& ablage = object.AddComponent<ShelfHold>();
        ablage.stick = stick;
        ablage.body = body;
        gm.sticks.emplace_back(stick);
    }
}

SceneObject& Feuerwerk(Engine& e, const std::string& name, SceneObject& inhalt, const StovesSceneData& d) {
    SceneObject& object = e.CreateObject(name, &inhalt);
    object.transform().localPosition = d.feuerwerkOrt;
    auto& teilchen = object.AddComponent<ParticleSystem>();
    teilchen.duration = 1.5f;
    teilchen.maxParticles = 48;
    teilchen.startSpeed = 0.8f;
    teilchen.startColor = kFeuerwerkFarbe;
    object.AddComponent<PlayOnShow>().particles = teilchen;
    object.SetActive(false);
    return object;
}

struct QuizTeile {
    SceneObject* panel = nullptr;
    std::vector<Ref<Component>> knoepfe;
    Image* rahmen = nullptr;
    ParticleSystem* feuerwerk = nullptr;
};

/// One answer button: its label and the interaction component that a hand
/// or controller selects, connected to the quiz's handler.
xr::SimpleInteractable& AntwortKnopf(Engine& e, SceneObject& panel, const std::string& name, const UiPlatz& platz,
                                     const StovesSceneData::Antwort& antwort, int quiz, GameManager& gm,
                                     const StovesSceneData& d) {
    SceneObject& object = UiElement(e, name, panel, platz);
    object.AddComponent<Image>().color = kKnopfFarbe;
    TextFeld(e, "Beschriftung", object, {{0.0f, 0.0f}, {platz.groesse.x - 20.0f, platz.groesse.y - 10.0f}},
             antwort.text, d.antwortSchriftgroesse);
    auto& knopf = object.AddComponent<xr::SimpleInteractable>();
    auto& verbindung = object.AddComponent<AnswerBinding>();
    verbindung.button = knopf;
    verbindung.gameManager = gm;
    verbindung.quiz = quiz;
    verbindung.correctness = antwort.richtig;
    return knopf;
}

/// The panel "Quiz<n>" with its question and answer buttons; the frame of
/// the correct answer lies behind its button and is hidden until answered.
QuizTeile Quiz(Engine& e, int nummer, SceneObject& inhalt, GameManager& gm, const StovesSceneData& d) {
    const StovesSceneData::Quiz& quiz = d.quizze[static_cast<std::size_t>(nummer - 1)];
    const std::string name = "Quiz" + std::to_string(nummer);
    QuizTeile teile;
    teile.panel = &WeltCanvas(e, name, inhalt, d.quizOrt, d.quizGroesse);
    TextFeld(e, name + "Frage", *teile.panel, d.fragePlatz, quiz.frage, d.frageSchriftgroesse);
    for (std::size_t i = 0; i < quiz.antworten.size(); ++i) {
        UiPlatz platz = d.ersteAntwortPlatz;
        platz.mitte.y -= d.antwortAbstand * static_cast<float>(i);
        const StovesSceneData::Antwort& antwort = quiz.antworten[i];
        if (antwort.richtig) {
            const Vec2 rand{2.0f * d.rahmenRand, 2.0f * d.rahmenRand};
            SceneObject& rahmen =
                UiElement(e, name + "RichtigRahmen", *teile.panel, {platz.mitte, platz.groesse + rand});
            teile.rahmen = &rahmen.AddComponent<Image>();
            teile.rahmen->color = kRahmenFarbe;
            rahmen.SetActive(false);
        }
        teile.knoepfe.emplace_back(
            AntwortKnopf(e, *teile.panel, name + "Answer" + std::to_string(i + 1), platz, antwort, nummer, gm, d));
    }
    teile.feuerwerk = Feuerwerk(e, name + "Feuerwerk", inhalt, d).GetComponent<ParticleSystem>();
    // Its quiz shows it.
    teile.panel->SetActive(false);
    return teile;
}

void Quizze(Engine& e, SceneObject& inhalt, GameManager& gm, const StovesSceneData& d) {
    QuizTeile eins = Quiz(e, 1, inhalt, gm, d);
    gm.quizGroup1 = eins.panel;
    gm.quizGroup1Interactables = std::move(eins.knoepfe);
    gm.quiz1CorrectFrame = eins.rahmen;
    gm.quiz1Firework = eins.feuerwerk;
    QuizTeile zwei = Quiz(e, 2, inhalt, gm, d);
    gm.quizGroup2 = zwei.panel;
    gm.quizGroup2Interactables = std::move(zwei.knoepfe);
    gm.quiz2CorrectFrame = zwei.rahmen;
    gm.quiz2Firework = zwei.feuerwerk;
}

SceneObject& Sanduhr(Engine& e, SceneObject& inhalt, const StovesSceneData& d) {
    SceneObject& sanduhr = WeltCanvas(e, "Sanduhr", inhalt, d.sanduhrOrt, d.sanduhrGroesse);
    TextFeld(e, "SanduhrText", sanduhr, {{0.0f, 0.0f}, d.sanduhrGroesse}, d.sanduhrText, 36);
    sanduhr.SetActive(false);
    return sanduhr;
}

AudioSource& Klang(Engine& e, SceneObject& klaenge, const std::string& name, const std::string& datei,
                   const SoundSource& sounds) {
    auto& source = e.CreateObject(name, &klaenge).AddComponent<AudioSource>();
    source.clip = sounds(datei);
    return source;
}

void StimmeFuer(Engine& e, SceneObject& klaenge, const std::string& name, const GameManager& gm, StickCounter& zone,
                const StovesSceneData& d, const SoundSource& sounds) {
    SceneObject& object = e.CreateObject(name, &klaenge);
    auto& stimme = object.AddComponent<CountVoice>();
    stimme.zone = zone;
    stimme.partSounds = {gm.reminderAudioBasket, gm.reminderAudioFire,    gm.superAudio,
                         gm.quizGeneralCorrect,  gm.quizGeneralIncorrect, gm.quiz1Correct,
                         gm.quiz1Incorrect,      gm.quiz1Explanation,     gm.quiz2Explanation};
    stimme.voice = object.AddComponent<AudioSource>();
    for (std::size_t i = 0; i < stimme.numbers.size(); ++i) {
        stimme.numbers[i] = sounds(d.klaenge.zaehlen[i]);
    }
}

void Klaenge(Engine& e, GameManager& gm, const StovesSceneData& d, const SoundSource& sounds) {
    SceneObject& klaenge = e.CreateObject("Klaenge");
    const StovesSceneData::Klaenge& k = d.klaenge;
    gm.reminderAudioBasket = Klang(e, klaenge, "ErinnerungKorb", k.erinnerungKorb, sounds);
    gm.reminderAudioFire = Klang(e, klaenge, "ErinnerungFeuer", k.erinnerungFeuer, sounds);
    gm.superAudio = Klang(e, klaenge, "Lob", k.lob, sounds);
    gm.quizGeneralCorrect = Klang(e, klaenge, "QuizRichtig", k.quizRichtig, sounds);
    gm.quizGeneralIncorrect = Klang(e, klaenge, "QuizFalsch", k.quizFalsch, sounds);
    gm.quiz1Correct = Klang(e, klaenge, "Quiz1Richtig", k.quiz1Richtig, sounds);
    gm.quiz1Incorrect = Klang(e, klaenge, "Quiz1Falsch", k.quiz1Falsch, sounds);
    gm.quiz1Explanation = Klang(e, klaenge, "Quiz1Erklaerung", k.quiz1Erklaerung, sounds);
    gm.quiz2Explanation = Klang(e, klaenge, "Quiz2Erklaerung", k.quiz2Erklaerung, sounds);
    StimmeFuer(e, klaenge, "ZaehlstimmeKorb", gm, *gm.basket, d, sounds);
    StimmeFuer(e, klaenge, "ZaehlstimmeFeuer", gm, *gm.fireplace, d, sounds);
}

}  // namespace

void StovesScene::Build(Engine& e, const StovesSceneData& d, const SoundSource& sounds) {
    const Grundausstattung g = BaueGrundausstattung(e);
    e.CreateObject("PermissionRequester").AddComponent<PermissionRequester>();

    auto& gm = e.CreateObject("GameManager").AddComponent<GameManager>();
    gm.videoClips = d.videoClips;
    gm.routinesTimings = d.routinesTimings;
    gm.recenterer = g.recenterer;
    gm.cameraRig = g.rig;
    gm.videoDownloader = g.downloader;
    Stufen(e, gm, d);

    gm.basket = Zaehlzone(e, "Basket", g.inhalt, d.korb);
    gm.fireplace = Kamin(e, g.inhalt, d);
    Stoecke(e, gm, g, d);
    Quizze(e, g.inhalt, gm, d);
    gm.loadingHourglass = Sanduhr(e, g.inhalt, d);
    Klaenge(e, gm, d, sounds);
    // The tasks show them when their time comes; the scene starts without a
    // flash of them (a stick wakes, and takes its place at home, when first shown).
    gm.basket->gameObject().SetActive(false);
    gm.fireplace->gameObject().SetActive(false);
    for (const Ref<Stick>& stick : gm.sticks) {
        stick->gameObject().SetActive(false);
    }
}

}  // namespace obl::scenes
