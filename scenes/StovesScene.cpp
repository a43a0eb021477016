/*
 * Builds a playable scene out of engine objects: video stages, two trigger zones, a row of sticks,
 * two quizzes, an hourglass and the sounds. Build creates the GameManager first, and the helpers
 * below it each make one group of objects and store references to their components in its fields.
 * Those fields also carry results from one helper to the next: the count voices read the players,
 * the zones and the sound sources from them, so Sounds runs after the helpers that fill them. What
 * appears only during the run is built complete and then set inactive, so it has to be activated
 * before it shows.
 */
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
#include "platform/xr/HoverTarget.h"
#include "platform/xr/SimpleInteractable.h"
#include "scenes/SceneParts.h"
#include "scenes/StovesSceneData.h"
#include "stoves/AnswerBinding.h"
#include "stoves/CountVoice.h"
#include "stoves/Fireplace.h"
#include "stoves/GameManager.h"
#include "stoves/PlayOnShow.h"
#include "stoves/ShelfHold.h"
#include "stoves/SoundDucking.h"
#include "stoves/Stick.h"
#include "stoves/StickCounter.h"

namespace obl::scenes {

namespace {

constexpr Color kButtonColor{0.2f, 0.2f, 0.2f, 0.95f};
constexpr Color kFrameColor{0.25f, 0.85f, 0.35f, 1.0f};
constexpr Color kFireworksColor{1.0f, 0.85f, 0.3f, 1.0f};

using Box = StovesSceneData::Box;

/// One player per stage, all decoding into the one picture of the 360°
/// surface; each plays its sound through its own source (track 0), which
/// the sequence mutes under the sounds it plays over the video.
void StagePlayers(Engine& e, GameManager& gm, const StovesSceneData& d) {
    // One render texture is shared by the material and every player, so changing the stage needs
    // no change of material. It also means that two players running at once would draw into the
    // same picture.
    auto picture = std::make_shared<RenderTexture>(d.pictureWidth, d.pictureHeight);
    auto material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    material->name = "Oefen360";
    material->mainTexture = picture;
    gm.videoMaterial = material;
    for (std::size_t i = 0; i < d.videoClips.size(); ++i) {
        SceneObject& object = e.CreateObject("Stufe" + std::to_string(i + 1) + "Video");
        auto& player = object.AddComponent<VideoPlayer>();
        player.source = VideoSource::Url;
        // With a single picture for all stages, players that started by themselves would overwrite
        // each other's frames; each one waits to be started.
        player.playOnAwake = false;
        // The picture and the sound stand while the headset is off.
        player.timeReference = VideoTimeReference::InternalTime;
        player.targetTexture = picture;
        AddVideoAudioSource(player);
        // Makes room for the count voices (CountVoiceFor).
        object.AddComponent<SoundDucking>();
        // The position in this list follows videoClips: the clip at index 0 belongs to
        // "Stufe1Video" and to videoPlayers[0].
        gm.videoPlayers.emplace_back(player);
    }
}

// The box's centre becomes the object's own position and the collider gets only the size, so the
// collider stays centred on its object. Whatever is parented to the object is therefore placed
// relative to the centre of the box, not to the content root.
SceneObject& BoxObject(Engine& e, const std::string& name, SceneObject& parent, const Box& q, bool trigger) {
    SceneObject& object = e.CreateObject(name, &parent);
    object.transform().localPosition = q.center;
    auto& box = object.AddComponent<BoxCollider>();
    box.size = q.size;
    box.isTrigger = trigger;
    return object;
}

// Always a trigger: sticks pass into the zone and are noticed there instead of bouncing off its
// walls.
StickCounter& CountingZone(Engine& e, const std::string& name, SceneObject& parent, const Box& q) {
    return BoxObject(e, name, parent, q, true).AddComponent<StickCounter>();
}

/// The fireplace's counting zone with the fire and its flame burst inside.
StickCounter& FireplaceZone(Engine& e, SceneObject& content, const StovesSceneData& d) {
    StickCounter& zone = CountingZone(e, "Fireplace", content, d.fireplace);
    // The fire's box and the flame position are offsets from the centre of the fireplace zone,
    // since both objects are its children. They also go inactive with the zone when Build hides
    // it.
    SceneObject& fire = BoxObject(e, "Feuer", zone.gameObject(), d.fire, true);
    SceneObject& flammen = e.CreateObject("Flammen", &zone.gameObject());
    flammen.transform().localPosition = d.flamePosition;
    auto& burst = flammen.AddComponent<ParticleSystem>();
    burst.duration = 0.8f;
    // Positive y points up, so this pull lets the flames rise instead of fall.
    burst.gravity = {0.0f, 0.5f, 0.0f};
    fire.AddComponent<Fireplace>().fireAddPS = burst;
    return zone;
}

/// The sticks on their bench, held there until a hand takes them.
void Sticks(Engine& e, GameManager& gm, const SceneBasics& g, const StovesSceneData& d) {
    // Unlike the zones, a stick's box is solid (trigger false). The names count from 1 while the
    // places count from 0: stickPlaces[0] holds "Stick1".
    for (std::size_t i = 0; i < d.stickPlaces.size(); ++i) {
        SceneObject& object =
            BoxObject(e, "Stick" + std::to_string(i + 1), g.content, {d.stickPlaces[i], d.stickSize}, false);
        auto& body = object.AddComponent<Rigidbody>();
        // A kinematic body is not moved by gravity or by contacts, so the stick stays where it is
        // put.
        body.isKinematic = true;
        auto& stick = object.AddComponent<Stick>();
        stick.cameraRig = g.rig;
        auto& ablage = object.AddComponent<ShelfHold>();
        ablage.stick = stick;
        ablage.body = body;
        gm.sticks.emplace_back(stick);
    }
}

// The object is returned inactive; PlayOnShow is given the particle system so that showing the
// object is what sets off the burst.
SceneObject& Fireworks(Engine& e, const std::string& name, SceneObject& content, const StovesSceneData& d) {
    SceneObject& object = e.CreateObject(name, &content);
    object.transform().localPosition = d.fireworksPosition;
    auto& teilchen = object.AddComponent<ParticleSystem>();
    teilchen.duration = 1.5f;
    teilchen.maxParticles = 48;
    teilchen.startSpeed = 0.8f;
    teilchen.startColor = kFireworksColor;
    object.AddComponent<PlayOnShow>().particles = teilchen;
    object.SetActive(false);
    return object;
}

// What one quiz hands back to Quizzes. The pointers refer to components and objects created in the
// engine; the struct owns none of them. The frame stays null unless one of the answers is marked
// correct.
struct QuizParts {
    SceneObject* panel = nullptr;
    std::vector<Ref<Component>> buttons;
    Image* frame = nullptr;
    ParticleSystem* fireworks = nullptr;
};

/// One answer button: its label and the interaction component that a hand
/// or controller selects, connected to the quiz's handler.
xr::SimpleInteractable& AnswerButton(Engine& e, SceneObject& panel, const std::string& name, const UiRect& rect,
                                     const StovesSceneData::Antwort& antwort, int quiz, GameManager& gm,
                                     const StovesSceneData& d) {
    // Created before the button, so that as the earlier sibling it is drawn behind it.
    SceneObject& frame = HoverFrameFor(e, name + "Hover", panel, rect);
    SceneObject& object = UiElement(e, name, panel, rect);
    object.AddComponent<Image>().color = kButtonColor;
    // Where the pointers' rays meet the answer.
    ShowHoverFrame(object, frame, &object.AddComponent<xr::HoverTarget>(), nullptr);
    // The label is 20 units narrower and 10 lower than the button and shares its centre, which
    // leaves a margin of 10 at each side and 5 above and below.
    TextField(e, "Beschriftung", object, {{0.0f, 0.0f}, {rect.size.x - 20.0f, rect.size.y - 10.0f}}, antwort.text,
              d.answerFontSize);
    auto& button = object.AddComponent<xr::SimpleInteractable>();
    auto& verbindung = object.AddComponent<AnswerBinding>();
    verbindung.button = button;
    verbindung.gameManager = gm;
    // The quiz number counts from 1, as in the object names, not from 0 as in the data.
    verbindung.quiz = quiz;
    verbindung.correctness = antwort.correct;
    return button;
}

/// The panel "Quiz<n>" with its question and answer buttons; the frame of
/// the correct answer lies behind its button and is hidden until answered.
QuizParts Quiz(Engine& e, int nummer, SceneObject& content, GameManager& gm, const StovesSceneData& d) {
    // nummer counts from 1 and must have an entry in quizzes: quiz 1 reads index 0. A 0 would wrap
    // round to a huge index.
    const StovesSceneData::Quiz& quiz = d.quizzes[static_cast<std::size_t>(nummer - 1)];
    const std::string name = "Quiz" + std::to_string(nummer);
    QuizParts teile;
    teile.panel = &WorldCanvas(e, name, content, d.quizPosition, d.quizSize);
    TextField(e, name + "Frage", *teile.panel, d.questionRect, quiz.question, d.questionFontSize);
    for (std::size_t i = 0; i < quiz.answers.size(); ++i) {
        UiRect rect = d.firstAnswerRect;
        // y grows upwards, so each further answer moves down by one spacing. With a first centre
        // at y = 100 and a spacing of 120, the third answer (i = 2) lies at 100 - 240 = -140.
        rect.center.y -= d.answerSpacing * static_cast<float>(i);
        const StovesSceneData::Antwort& antwort = quiz.answers[i];
        if (antwort.correct) {
            // The margin counts twice because the frame keeps the answer's centre: a margin of 8
            // makes it 16 wider and higher, so 8 show on every side.
            const Vec2 rand{2.0f * d.frameMargin, 2.0f * d.frameMargin};
            // This has to come before the AnswerButton call below, because siblings are drawn in
            // the order they are created; made afterwards, the frame would cover the answer.
            SceneObject& frame = UiElement(e, name + "RichtigRahmen", *teile.panel, {rect.center, rect.size + rand});
            teile.frame = &frame.AddComponent<Image>();
            teile.frame->color = kFrameColor;
            frame.SetActive(false);
        }
        teile.buttons.emplace_back(
            AnswerButton(e, *teile.panel, name + "Answer" + std::to_string(i + 1), rect, antwort, nummer, gm, d));
    }
    // Its parent is the content root and not the panel, so hiding the panel does not cut the
    // fireworks off, and showing the panel does not start them.
    teile.fireworks = Fireworks(e, name + "Feuerwerk", content, d).GetComponent<ParticleSystem>();
    // Its quiz shows it.
    teile.panel->SetActive(false);
    return teile;
}

// Quiz numbers are fixed here to the GameManager's two sets of fields, so the data needs at least
// two quizzes. The button lists are moved out of the parts, which are not used again.
void Quizzes(Engine& e, SceneObject& content, GameManager& gm, const StovesSceneData& d) {
    QuizParts eins = Quiz(e, 1, content, gm, d);
    gm.quizGroup1 = eins.panel;
    gm.quizGroup1Interactables = std::move(eins.buttons);
    gm.quiz1CorrectFrame = eins.frame;
    gm.quiz1Firework = eins.fireworks;
    QuizParts zwei = Quiz(e, 2, content, gm, d);
    gm.quizGroup2 = zwei.panel;
    gm.quizGroup2Interactables = std::move(zwei.buttons);
    gm.quiz2CorrectFrame = zwei.frame;
    gm.quiz2Firework = zwei.fireworks;
}

SceneObject& Hourglass(Engine& e, SceneObject& content, const StovesSceneData& d) {
    SceneObject& sanduhr = WorldCanvas(e, "Sanduhr", content, d.hourglassPosition, d.hourglassSize);
    TextField(e, "SanduhrText", sanduhr, {{0.0f, 0.0f}, d.hourglassSize}, d.hourglassText, 36);
    sanduhr.SetActive(false);
    return sanduhr;
}

// Every sound gets a child object with a source of its own, so one sound can play without
// replacing another's clip.
AudioSource& Sound(Engine& e, SceneObject& holder, const std::string& name, const std::string& datei,
                   const SoundSource& sounds) {
    auto& source = e.CreateObject(name, &holder).AddComponent<AudioSource>();
    source.clip = sounds(datei);
    return source;
}

// Gives one zone its counting voice. The players and the nine sound sources are read from gm at
// the time of the call, so they must be assigned already; a player added later would not be ducked
// under this voice.
void CountVoiceFor(Engine& e, SceneObject& holder, const std::string& name, const GameManager& gm, StickCounter& zone,
                   const StovesSceneData& d, const SoundSource& sounds) {
    SceneObject& object = e.CreateObject(name, &holder);
    auto& stimme = object.AddComponent<CountVoice>();
    stimme.zone = zone;
    stimme.partSounds = {gm.reminderAudioBasket, gm.reminderAudioFire,    gm.superAudio,
                         gm.quizGeneralCorrect,  gm.quizGeneralIncorrect, gm.quiz1Correct,
                         gm.quiz1Incorrect,      gm.quiz1Explanation,     gm.quiz2Explanation};
    stimme.voice = object.AddComponent<AudioSource>();
    for (const Ref<VideoPlayer>& player : gm.videoPlayers) {
        // Relies on StagePlayers having put a SoundDucking on every player's object; the result is
        // used without a check. Each call appends its voice, so after both zones are done every
        // player knows two voices.
        player->gameObject().GetComponent<SoundDucking>()->voices.emplace_back(*stimme.voice);
    }
    // The loop runs over the voice's slots, not over the file list, so clips.numbers must have at
    // least as many entries as the voice has numbers.
    for (std::size_t i = 0; i < stimme.numbers.size(); ++i) {
        stimme.numbers[i] = sounds(d.clips.numbers[i]);
    }
}

void Sounds(Engine& e, GameManager& gm, const StovesSceneData& d, const SoundSource& sounds) {
    SceneObject& holder = e.CreateObject("Klaenge");
    const StovesSceneData::Clips& k = d.clips;
    gm.reminderAudioBasket = Sound(e, holder, "ErinnerungKorb", k.basketReminder, sounds);
    gm.reminderAudioFire = Sound(e, holder, "ErinnerungFeuer", k.fireReminder, sounds);
    gm.superAudio = Sound(e, holder, "Lob", k.praise, sounds);
    gm.quizGeneralCorrect = Sound(e, holder, "QuizRichtig", k.quizCorrect, sounds);
    gm.quizGeneralIncorrect = Sound(e, holder, "QuizFalsch", k.quizIncorrect, sounds);
    gm.quiz1Correct = Sound(e, holder, "Quiz1Richtig", k.quiz1Correct, sounds);
    gm.quiz1Incorrect = Sound(e, holder, "Quiz1Falsch", k.quiz1Incorrect, sounds);
    gm.quiz1Explanation = Sound(e, holder, "Quiz1Erklaerung", k.quiz1Explanation, sounds);
    gm.quiz2Explanation = Sound(e, holder, "Quiz2Erklaerung", k.quiz2Explanation, sounds);
    // The two count voices come last: they take the sources assigned above, and they dereference
    // the basket and the fireplace, which Build must have created before.
    CountVoiceFor(e, holder, "ZaehlstimmeKorb", gm, *gm.basket, d, sounds);
    CountVoiceFor(e, holder, "ZaehlstimmeFeuer", gm, *gm.fireplace, d, sounds);
}

}  // namespace

void StovesScene::Build(Engine& e, const StovesSceneData& d, const SoundSource& sounds) {
    const SceneBasics g = BuildSceneBasics(e, sounds);
    e.CreateObject("PermissionRequester").AddComponent<PermissionRequester>();

    auto& gm = e.CreateObject("GameManager").AddComponent<GameManager>();
    gm.videoClips = d.videoClips;
    gm.routinesTimings = d.routinesTimings;
    gm.recenterer = g.recenterer;
    gm.cameraRig = g.rig;
    gm.videoDownloader = g.downloader;
    // Needed before Sounds, which walks through the players made here.
    StagePlayers(e, gm, d);

    gm.basket = CountingZone(e, "Basket", g.content, d.basket);
    gm.fireplace = FireplaceZone(e, g.content, d);
    Sticks(e, gm, g, d);
    Quizzes(e, g.content, gm, d);
    gm.loadingHourglass = Hourglass(e, g.content, d);
    Sounds(e, gm, d, sounds);
    // The tasks show them when their time comes; the scene starts without a
    // flash of them (a stick wakes, and takes its place at home, when first shown).
    gm.basket->gameObject().SetActive(false);
    gm.fireplace->gameObject().SetActive(false);
    for (const Ref<Stick>& stick : gm.sticks) {
        stick->gameObject().SetActive(false);
    }
}

}  // namespace obl::scenes
