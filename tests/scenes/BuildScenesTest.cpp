// The scenes of the build as the app wires them: every reference of the
// start scene set and pointing at the object named after its field, the
// experience buttons leading to scenes of the build, the experience scenes
// with their own downloader and Recenterer, and a layout in which looking
// at a button is what hovers it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "device/PicoHandSteuerung.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/Material.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderTexture.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "engine/VideoPlayer.h"
#include "hosts/common/SimulatedHeadset.h"
#include "interaction/Blickpunkt.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/pico/HandTracking.h"
#include "platform/xr/SimpleInteractable.h"
#include "scenes/BuildScenes.h"
#include "scenes/StovesSceneData.h"
#include "school/InfoPunkt.h"
#include "school/InfoPunkteAnker.h"
#include "school/SchoolExperience.h"
#include "start/StartAuswahl.h"
#include "start/StartLaden.h"
#include "start/SzenenVerzeichnis.h"
#include "start/VersionOverlay.h"
#include "stoves/AnswerBinding.h"
#include "stoves/Fireplace.h"
#include "stoves/GameManager.h"
#include "stoves/StickCounter.h"
#include "tests/scenes/OfflineBuildScenes.h"
#include "tests/support/EngineFixture.h"

namespace obl::scenes {
namespace {

// Returns the first component of type T, or of a type derived from it, in the order the engine
// visits them, and null if there is none. The visit cannot be stopped early, so the test on found
// keeps later matches from replacing the first.
template <class T>
T* Find(Engine& e) {
    T* found = nullptr;
    e.ForEachComponent([&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c); t && !found) {
            found = t;
        }
    });
    return found;
}

// Counts with the same cast as Find, so objects of derived types are included. Tests use it where
// a second instance would be a mistake that Find cannot notice.
template <class T>
int Count(Engine& e) {
    int n = 0;
    e.ForEachComponent([&](Component& c) { n += dynamic_cast<T*>(&c) ? 1 : 0; });
    return n;
}

// Adds the build's scenes to the engine but loads none; each test loads the scene it needs, so it
// decides what happens before the load.
class BuildScenesTest : public test::EngineTest {
protected:
    BuildScenesTest() { AddOfflineBuildScenes(engine()); }

    // Members are constructed before the constructor's body runs, so the capture is already in
    // place when the scenes are added and later loaded.
    LogCapture log;
};

TEST_F(BuildScenesTest, TheBuildHoldsTheThreeScenes) {
    ASSERT_EQ(engine().sceneCountInBuildSettings(), 3);
    for (const char* name : {"Start", "Schule", "Oefen"}) {
        EXPECT_TRUE(engine().BuildIndexOf(name)) << name;
    }
    // Other tests load the start scene by the literal index 0 and depend on this position.
    EXPECT_EQ(engine().BuildIndexOf("Start"), 0);
}

TEST_F(BuildScenesTest, TheStartSceneHasEveryReferenceSet) {
    // No frame is stepped in this test, so the references are checked as loading leaves them,
    // before any update could fill or change one.
    engine().LoadSceneImmediately(0);
    StartLaden* laden = Find<StartLaden>(engine());
    ASSERT_NE(laden, nullptr);
    // The reference is compared with the object found in the scene, not just tested for being set,
    // so one that points at something else is caught too.
    EXPECT_EQ(laden->videoDownloader.Get(), Find<VideoDownloader>(engine()));
    EXPECT_EQ(laden->recenterer.Get(), Find<Recenterer>(engine()));
    EXPECT_EQ(laden->frageWurzel->Name(), "FrageWurzel");
    EXPECT_EQ(laden->jaKnopf->gameObject().Name(), "JaKnopf");
    EXPECT_EQ(laden->neinKnopf->gameObject().Name(), "NeinKnopf");
    EXPECT_EQ(laden->restzeitFeld->gameObject().Name(), "RestzeitFeld");
    EXPECT_EQ(laden->auswahlWurzel->Name(), "AuswahlWurzel");
    EXPECT_TRUE(laden->jaKnopf->zielTreffer);
    EXPECT_TRUE(laden->jaKnopf->ringFortschritt);
    // The field for the remaining time hangs under the question's root and therefore appears and
    // disappears with the question.
    EXPECT_EQ(laden->restzeitFeld->gameObject().Parent(), laden->frageWurzel.Get());
    // The sequence's own objects stay outside the roots it deactivates.
    EXPECT_EQ(laden->gameObject().Parent(), nullptr);

    StartAuswahl* auswahl = laden->auswahlWurzel->GetComponent<StartAuswahl>();
    ASSERT_NE(auswahl, nullptr);
    EXPECT_TRUE(auswahl->recenterer);
    EXPECT_TRUE(auswahl->cameraRig);
    ASSERT_EQ(auswahl->schaltflaechen.size(), 2u);
    // The order matters: the button at index i has to be the one named here, and the label check
    // further down relies on index 1 being ErlebnisOefen.
    const char* names[] = {"ErlebnisSchule", "ErlebnisOefen"};
    for (std::size_t i = 0; i < 2; ++i) {
        const ErlebnisSchaltflaeche& button = *auswahl->schaltflaechen[i];
        EXPECT_EQ(button.gameObject().Name(), names[i]);
        // The button's target must be listed in the directory of scenes; a misspelt name would
        // otherwise show up only when a user chooses it.
        EXPECT_TRUE(SzenenVerzeichnis::IstEnthalten(button.szenenName)) << button.szenenName;
        ASSERT_TRUE(button.zielTreffer);
        // Locking takes the surface away, not the label.
        EXPECT_EQ(button.zielTreffer->gameObject().Parent(), &button.gameObject());
        EXPECT_TRUE(button.beschriftungsFeld && button.kreis && button.ringFortschritt && button.xriTreffer);
    }
    EXPECT_EQ(auswahl->schaltflaechen[1]->beschriftung, "Öfen");
    EXPECT_EQ(Count<VersionOverlay>(engine()), 1);
    // The message is evaluated only if the check fails, that is when at least one error exists.
    // For that reason index 0 is not touched on an empty list.
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Messages(LogLevel::Error)[0];
}

TEST_F(BuildScenesTest, EachExperienceSceneHasItsOwnDownloaderAndRecenterer) {
    for (const char* name : {"Schule", "Oefen"}) {
        // BuildIndexOf gives an optional index. It is dereferenced without a test here, which
        // relies on the name being in the build, as the first test checks.
        engine().LoadSceneImmediately(*engine().BuildIndexOf(name));
        EXPECT_EQ(Count<VideoDownloader>(engine()), 1) << name;
        Recenterer* recenterer = Find<Recenterer>(engine());
        ASSERT_NE(recenterer, nullptr) << name;
        // Both references are combined into one condition, so a failure tells the scene but not
        // which of the two is missing.
        EXPECT_TRUE(recenterer->globalParent && recenterer->cameraRig) << name;
        // The scene also runs one frame before the next one is loaded.
        Step();
    }
}

TEST_F(BuildScenesTest, EverySceneHasOnePicoHandPerSideHangingInTheTrackingSpace) {
    for (const char* name : {"Start", "Schule", "Oefen"}) {
        engine().LoadSceneImmediately(*engine().BuildIndexOf(name));
        // The parent of the eye anchor is taken as the tracking space. Everything that follows the
        // hands has to hang in the same space as the head, or the two would drift apart when the
        // rig is moved.
        const Transform* raum = Find<meta::CameraRig>(engine())->CenterEyeAnchor()->parent();
        // Collects the sides in the order of the visit. Comparing the whole list at the end
        // catches a missing hand, a doubled one and a swapped order at once.
        std::vector<PicoHandSteuerung::Seite> seiten;
        engine().ForEachComponent([&](Component& c) {
            auto* s = dynamic_cast<PicoHandSteuerung*>(&c);
            if (!s) {
                return;
            }
            seiten.push_back(s->seite);
            // ASSERT returns only from this lambda, so a hand with a missing part is skipped
            // before its references are dereferenced, while the visit goes on to the next
            // component.
            ASSERT_TRUE(s->hand && s->handmodell && s->controllerPico4 && s->controllerNeo3 && s->greifpunkt &&
                        s->tippPunkt && s->zeigepunkt)
                << name;
            EXPECT_EQ(s->hand.Get()->handJoints.size(), 26u) << name;
            // Two truth values are compared, so the line holds for both sides: a left hand must
            // report HandLeft, and a right hand must not.
            EXPECT_EQ(s->hand.Get()->handType == pico::HandType::HandLeft, s->IstLinkeHand()) << name;
            // These transforms must be direct children of the tracking space. The hand model and
            // the other controller are checked above for being set, but not for where they hang.
            for (const Transform* t : {s->greifpunkt.Get(), s->tippPunkt.Get(), s->zeigepunkt.Get(),
                                       &s->controllerNeo3.Get()->transform(), &s->hand.Get()->transform()}) {
                EXPECT_EQ(t->parent(), raum) << name << ": " << t->gameObject().Name();
            }
        });
        EXPECT_EQ(seiten, (std::vector{PicoHandSteuerung::Seite::Links, PicoHandSteuerung::Seite::Rechts})) << name;
    }
}

TEST_F(BuildScenesTest, TheSchoolSceneWiresTheSequenceToItsPlayerSurfaceAndOneInfoGroupPerVideo) {
    engine().LoadSceneImmediately(*engine().BuildIndexOf("Schule"));
    SchoolExperience* schule = Find<SchoolExperience>(engine());
    ASSERT_NE(schule, nullptr);
    ASSERT_TRUE(schule->videoPlayer && schule->videoMaterial);
    EXPECT_EQ(schule->videoPlayer->timeReference, VideoTimeReference::InternalTime);
    EXPECT_TRUE(schule->videoMaterial->HasProperty("_Tint"));
    // The player draws into the texture that the material shows. If the two differed, the video
    // would play without being seen on the surface.
    EXPECT_EQ(schule->videoMaterial->mainTexture, schule->videoPlayer->targetTexture);
    EXPECT_TRUE(schule->recenterer && schule->cameraRig && schule->videoDownloader);
    ASSERT_EQ(schule->infoGruppen.size(), static_cast<std::size_t>(SchoolExperience::AnzahlVideos));
    // Videos are numbered from 1 and the groups are stored from 0. For video 2 the group is
    // infoGruppen[1], and it must contain "InfoPunkt 2-1" and, below that, "Tafel 2-1".
    for (int video = 1; video <= SchoolExperience::AnzahlVideos; ++video) {
        SceneObject* gruppe = schule->infoGruppen[static_cast<std::size_t>(video - 1)].Get();
        ASSERT_NE(gruppe, nullptr) << video;
        const std::string marke = "InfoPunkt " + std::to_string(video) + "-1";
        SceneObject* punkt = gruppe->FindChild(marke);
        ASSERT_NE(punkt, nullptr) << marke;
        // The marker needs this component to be hovered at all; the gaze test below compares
        // against the same one.
        EXPECT_NE(punkt->GetComponent<meta::RayInteractable>(), nullptr) << marke;
        const InfoPunkt* info = punkt->GetComponent<InfoPunkt>();
        ASSERT_NE(info, nullptr) << marke;
        EXPECT_FALSE(info->Ueberschrift().empty()) << marke;
        EXPECT_NE(punkt->FindChild("Tafel " + std::to_string(video) + "-1"), nullptr) << marke;
    }
    ASSERT_NE(Find<InfoPunkteAnker>(engine()), nullptr);
    EXPECT_TRUE(Find<InfoPunkteAnker>(engine())->cameraRig);
    ASSERT_NE(Find<Blickpunkt>(engine()), nullptr);
    EXPECT_TRUE(Find<Blickpunkt>(engine())->nurNahZielen);
    // Every info point is built whole: none reports a missing part.
    EXPECT_EQ(log.Count(LogLevel::Error, "Info-Punkt"), 0);
    // The groups are checked after a frame has run, so the result includes what the scene's
    // components do when they start and update.
    Step();
    // Hidden until their video plays.
    for (const auto& gruppe : schule->infoGruppen) {
        EXPECT_FALSE(gruppe->activeSelf()) << gruppe->Name();
    }
}

TEST_F(BuildScenesTest, LookingAtAnInfoMarkerHoversItWhereverTheUserStands) {
    app::SimulatedHeadset headset;
    // The user stands away from the origin, so a marker whose place or direction were right only
    // from the centre would be missed.
    headset.Move({0.4f, 1.6f, -0.3f});
    engine().LoadSceneImmediately(*engine().BuildIndexOf("Schule"));
    // The head pose has to be in the engine before the first frame, because components that align
    // themselves to the head read it there.
    headset.Apply(engine());
    Step();
    for (const char* name : {"InfoPunkt 1-1", "InfoPunkt 1-2", "InfoPunkt 3-2"}) {
        SceneObject& marke = *engine().FindObject(name);
        // The groups are hidden after the first frame, so the marker's group is shown by hand as a
        // running video would do it.
        marke.Parent()->SetActive(true);
        headset.LookAt(marke);
        // The first Apply turns the head, the Step gives the scene a frame with that pose, and the
        // second Apply brings the gaze up to date with whatever the scene moved in that frame.
        // Only then is Gazed read.
        headset.Apply(engine());
        Step();
        headset.Apply(engine());
        EXPECT_EQ(headset.Gazed(), marke.GetComponent<meta::RayInteractable>()) << name;
        // The group is hidden again so that it cannot lie in front of a marker tried later in the
        // loop.
        marke.Parent()->SetActive(false);
    }
}

TEST_F(BuildScenesTest, LookingAtAButtonIsWhatHoversIt) {
    app::SimulatedHeadset headset;
    engine().LoadSceneImmediately(0);
    // With the head at -35 degrees, content that stayed at world forward would not be where the
    // user looks. The check straight ahead and the ones on the buttons therefore also cover the
    // placement.
    headset.Look(-35.0f, 0.0f);  // the user stands turned away from world forward
    headset.Apply(engine());
    Step();  // the Recenterer places the content in front of the user
    SceneObject& question = *engine().FindObject("FrageWurzel");
    question.SetActive(true);

    headset.Apply(engine());
    // Nothing may be hovered before the user turns to an answer, otherwise the question could be
    // answered by simply looking forward.
    EXPECT_EQ(headset.Gazed(), nullptr) << "straight ahead lies the gap between the answers";
    for (const char* button : {"JaKnopf", "NeinKnopf"}) {
        SceneObject& object = *engine().FindObject(button);
        headset.LookAt(object);
        headset.Apply(engine());
        ASSERT_NE(headset.Gazed(), nullptr) << button;
        // For the two answers the surface that is hit sits on the button object itself, so the
        // objects are compared directly.
        EXPECT_EQ(&headset.Gazed()->gameObject(), &object) << button;
    }

    // The question goes away before the selection appears, so its buttons cannot catch a look
    // meant for the experiences.
    question.SetActive(false);
    engine().FindObject("AuswahlWurzel")->SetActive(true);
    for (const char* button : {"ErlebnisSchule", "ErlebnisOefen"}) {
        headset.LookAt(*engine().FindObject(button));
        headset.Apply(engine());
        ASSERT_NE(headset.Gazed(), nullptr) << button;
        // The experience buttons carry their surface on a child object, so the object hit is that
        // child and the expected name belongs to its parent.
        EXPECT_EQ(headset.Gazed()->gameObject().Parent()->Name(), button);
    }
}

/// The world corners of a box collider.
std::vector<Vec3> Ecken(const BoxCollider& box) {
    const ColliderShape s = box.WorldShape();
    std::vector<Vec3> ecken;
    // The three low bits of i choose the sign on x, y and z, which yields each of the eight
    // corners once. For i = 5, binary 101, the offset is +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        const Vec3 h{(i & 1 ? 1.0f : -1.0f) * s.halfExtents.x, (i & 2 ? 1.0f : -1.0f) * s.halfExtents.y,
                     (i & 4 ? 1.0f : -1.0f) * s.halfExtents.z};
        // The offset is in the box's own axes, so it is rotated first and then moved to the
        // centre.
        ecken.push_back(s.center + s.rotation * h);
    }
    return ecken;
}

// Takes the point into the box's own axes by undoing first the shift and then the rotation, the
// reverse of what Ecken does. After that each axis can be compared with its half extent. A point
// exactly on a face counts as inside.
bool Innen(const BoxCollider& box, Vec3 p) {
    const ColliderShape s = box.WorldShape();
    const Vec3 local = s.rotation.Inverse() * (p - s.center);
    return std::abs(local.x) <= s.halfExtents.x && std::abs(local.y) <= s.halfExtents.y &&
           std::abs(local.z) <= s.halfExtents.z;
}

// The base constructor has already registered the scenes when this one loads the stoves scene. No
// frame has run yet, so tests that depend on placement or on started components call Step first.
class StovesSceneTest : public BuildScenesTest {
protected:
    StovesSceneTest() {
        engine().LoadSceneImmediately(*engine().BuildIndexOf("Oefen"));
        // This may be null if the scene has no GameManager. A constructor cannot stop a test with
        // ASSERT, so each test checks the pointer before using it.
        gm = Find<GameManager>(engine());
    }

    GameManager* gm = nullptr;
};

TEST_F(StovesSceneTest, TheSequencePlaysOneVideoPerStageOnTheTintedSurface) {
    ASSERT_NE(gm, nullptr);
    const StovesSceneData& d = StovesData();
    // The clips are written out here instead of being taken from StovesData, so an unintended
    // change of the data is noticed. The number of players is then compared with the data.
    EXPECT_EQ(gm->videoClips, (std::vector<std::string>{"stufe-01.mp4", "stufe-02.mp4", "stufe-03.mp4", "stufe-04.mp4",
                                                        "stufe-05.mp4"}));
    // There are four timings for five clips, one for each change from one stage to the next.
    EXPECT_EQ(gm->routinesTimings, (std::vector<float>{2.0f, 2.0f, 2.0f, 2.0f}));
    ASSERT_EQ(gm->videoPlayers.size(), d.videoClips.size());
    ASSERT_TRUE(gm->videoMaterial);
    EXPECT_TRUE(gm->videoMaterial->HasProperty("_Tint"));
    for (const Ref<VideoPlayer>& player : gm->videoPlayers) {
        ASSERT_TRUE(player);
        EXPECT_FALSE(player->playOnAwake);
        // All players share the one texture on the surface. A player that started on awake would
        // draw into it while another stage is meant to be seen, which is why playOnAwake must be
        // off.
        EXPECT_EQ(player->targetTexture, gm->videoMaterial->mainTexture);
        // The sequence mutes the video's sound through this source.
        EXPECT_EQ(player->audioOutputMode, VideoAudioOutputMode::AudioSource);
        // The source has to be the one on the player's own object. Both sides would also be equal
        // if both were null, so the next check is needed as well.
        EXPECT_EQ(player->GetTargetAudioSource(0), player->gameObject().GetComponent<AudioSource>());
        EXPECT_NE(player->GetTargetAudioSource(0), nullptr);
    }
    EXPECT_TRUE(gm->videoDownloader && gm->recenterer && gm->loadingHourglass);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Messages(LogLevel::Error)[0];
}

TEST_F(StovesSceneTest, EverySoundSourceHasAClip) {
    ASSERT_NE(gm, nullptr);
    // Pointers to the references are listed, so the members themselves are examined. ASSERT guards
    // the dereference in the message and in the clip check.
    for (const Ref<AudioSource>* source : {&gm->reminderAudioBasket, &gm->reminderAudioFire, &gm->superAudio,
                                           &gm->quizGeneralCorrect, &gm->quizGeneralIncorrect, &gm->quiz1Correct,
                                           &gm->quiz1Incorrect, &gm->quiz1Explanation, &gm->quiz2Explanation}) {
        ASSERT_TRUE(*source);
        EXPECT_TRUE((*source)->clip) << (*source)->gameObject().Name();
    }
}

TEST_F(StovesSceneTest, TheTaskObjectsCarryTheNamesScenariosUseAndThePartsTheTasksNeed) {
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->basket && gm->fireplace);
    // Looking an object up by name must lead to the very object the GameManager uses; a second
    // object of the same name found first would fail here.
    EXPECT_EQ(engine().FindObject("Basket"), &gm->basket->gameObject());
    EXPECT_EQ(engine().FindObject("Fireplace"), &gm->fireplace->gameObject());
    for (const StickCounter* zone : {gm->basket.Get(), gm->fireplace.Get()}) {
        const auto* box = zone->gameObject().GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        // The zones are triggers, so sticks can enter them and be counted instead of being pushed
        // away.
        EXPECT_TRUE(box->isTrigger);
    }
    // At least six sticks are required because another test takes the one at index 5.
    ASSERT_GE(gm->sticks.size(), 6u);
    for (std::size_t i = 0; i < gm->sticks.size(); ++i) {
        const SceneObject& stick = gm->sticks[i]->gameObject();
        // The names count from 1 and the list from 0, so sticks[0] is "Stick1".
        EXPECT_EQ(engine().FindObject("Stick" + std::to_string(i + 1)), &stick);
        const auto* body = stick.GetComponent<Rigidbody>();
        ASSERT_NE(body, nullptr) << stick.Name();
        // Lying still: the engine has nothing to hold a falling stick up.
        EXPECT_TRUE(body->isKinematic) << stick.Name();
        ASSERT_NE(stick.GetComponent<BoxCollider>(), nullptr) << stick.Name();
        EXPECT_FALSE(stick.GetComponent<BoxCollider>()->isTrigger) << stick.Name();
    }
    const auto* fire = gm->fireplace->gameObject().GetComponentInChildren<Fireplace>(true);
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->fireAddPS);
}

TEST_F(StovesSceneTest, EachQuizPanelConnectsItsAnswersWithTheirCorrectness) {
    ASSERT_NE(gm, nullptr);
    const StovesSceneData& d = StovesData();
    // The two arrays run in parallel and are indexed by quiz - 1: the answer buttons the
    // GameManager holds, and the panel they belong to.
    const std::vector<Ref<Component>>* knoepfe[] = {&gm->quizGroup1Interactables, &gm->quizGroup2Interactables};
    const SceneObject* panels[] = {gm->quizGroup1.Get(), gm->quizGroup2.Get()};
    for (int quiz = 1; quiz <= 2; ++quiz) {
        const std::string name = "Quiz" + std::to_string(quiz);
        ASSERT_NE(panels[quiz - 1], nullptr) << name;
        EXPECT_EQ(engine().FindObject(name), panels[quiz - 1]);
        const auto& answers = d.quizzes[static_cast<std::size_t>(quiz - 1)].answers;
        // The sizes must match before the loop, which uses the same index for the data and for the
        // GameManager's list.
        ASSERT_EQ(knoepfe[quiz - 1]->size(), answers.size()) << name;
        int richtige = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            // For quiz 1 and i = 1 this gives "Quiz1Answer2", the name by which another test
            // presses the button.
            const std::string button = name + "Answer" + std::to_string(i + 1);
            SceneObject* object = engine().FindObject(button);
            ASSERT_NE(object, nullptr) << button;
            EXPECT_EQ(object->Parent(), panels[quiz - 1]) << button;
            auto* interactable = object->GetComponent<xr::SimpleInteractable>();
            // The GameManager's entry, the component on the object and the button in the binding
            // must be one and the same. Otherwise a press could be reported for an answer other
            // than the one the user sees.
            EXPECT_EQ((*knoepfe[quiz - 1])[i].Get(), interactable) << button;
            const auto* verbindung = object->GetComponent<AnswerBinding>();
            ASSERT_NE(verbindung, nullptr) << button;
            EXPECT_EQ(verbindung->gameManager.Get(), gm) << button;
            EXPECT_EQ(verbindung->button.Get(), interactable) << button;
            EXPECT_EQ(verbindung->quiz, quiz) << button;
            // The correctness is compared with the data at the same index, so two answers swapped
            // on the panel are caught even though their number is right.
            EXPECT_EQ(verbindung->correctness, answers[i].correct) << button;
            richtige += answers[i].correct ? 1 : 0;
        }
        // Exactly one answer per quiz may be right.
        EXPECT_EQ(richtige, 1) << name;
    }
    // Shown only after an answer.
    for (const Image* rahmen : {gm->quiz1CorrectFrame.Get(), gm->quiz2CorrectFrame.Get()}) {
        ASSERT_NE(rahmen, nullptr);
        EXPECT_FALSE(rahmen->gameObject().activeSelf());
    }
    for (const ParticleSystem* feuerwerk : {gm->quiz1Firework.Get(), gm->quiz2Firework.Get()}) {
        ASSERT_NE(feuerwerk, nullptr);
        EXPECT_FALSE(feuerwerk->gameObject().activeSelf());
    }
}

TEST_F(StovesSceneTest, TheSticksLieWithinReachOutsideBothZonesAndTheFireSitsInsideItsCountingZone) {
    app::SimulatedHeadset headset;
    // The head is moved, turned and tilted before the first frame, so the distances below hold
    // relative to the user and not just for someone at the origin.
    headset.Move({0.3f, 1.7f, -0.5f});
    headset.Look(40.0f, -20.0f);
    headset.Apply(engine());
    Step();  // the Recenterer places the content in front of the user
    ASSERT_NE(gm, nullptr);
    const Vec3 kopf = headset.position();
    const auto& basket = *gm->basket->gameObject().GetComponent<BoxCollider>();
    const auto& fireplace = *gm->fireplace->gameObject().GetComponent<BoxCollider>();
    for (const Ref<Stick>& stick : gm->sticks) {
        const Vec3 at = stick->transform().position();
        // The distance is measured from the head to the stick in space, height included, and must
        // stay below 1.2.
        EXPECT_LT((at - kopf).Magnitude(), 1.2f) << stick->gameObject().Name();
        // A stick that started inside a zone would be counted without the user having done
        // anything.
        EXPECT_FALSE(Innen(basket, at) || Innen(fireplace, at)) << stick->gameObject().Name();
    }
    const Vec3 korbOrt = gm->basket->transform().position();
    // The basket must lie more than 1.0 below the head: with the head at a height of 1.7 it has to
    // be lower than 0.7.
    EXPECT_LT(korbOrt.y, kopf.y - 1.0f);
    EXPECT_LT((korbOrt - kopf).Magnitude(), 1.8f);
    const auto* fire = gm->fireplace->gameObject().GetComponentInChildren<Fireplace>(true);
    ASSERT_NE(fire, nullptr);
    const auto* feuerZone = fire->gameObject().GetComponent<BoxCollider>();
    ASSERT_NE(feuerZone, nullptr);
    EXPECT_TRUE(feuerZone->isTrigger);
    // A stick reaches the fire only through the counting zone.
    for (const Vec3& ecke : Ecken(*feuerZone)) {
        EXPECT_TRUE(Innen(fireplace, ecke));
    }
}

TEST_F(StovesSceneTest, AThrownStickComesBackToItsTableAndStaysThere) {
    Step();
    ASSERT_NE(gm, nullptr);
    SceneObject& stick = gm->sticks[5]->gameObject();
    stick.SetActive(true);
    // The home position is read after the first frame, since the content is placed in front of the
    // user during it. A position read earlier could not be compared with the later one.
    const Vec3 daheim = stick.transform().position();
    auto& body = *stick.GetComponent<Rigidbody>();
    // The stick is released from its kinematic state and given a speed up and forward, as a throw
    // would leave it.
    body.isKinematic = false;
    body.velocity = {0.0f, 2.0f, 6.0f};
    RunFor(1.0);
    // Being kinematic again is the sign that the stick has been taken back, and it must happen
    // within the first second. The second second then shows that it stays at home and does not
    // start moving again.
    EXPECT_TRUE(body.isKinematic) << "not back yet";
    RunFor(1.0);
    const Vec3 jetzt = stick.transform().position();
    EXPECT_LT((jetzt - daheim).Magnitude(), 1e-4f);
    EXPECT_EQ(body.velocity, Vec3::Zero());
}

TEST_F(StovesSceneTest, TheBasketCountsAloudAsItsCountRisesAndNotAsItFalls) {
    Step();
    ASSERT_NE(gm, nullptr);
    gm->basket->gameObject().SetActive(true);
    SceneObject& stick = gm->sticks[0]->gameObject();
    stick.SetActive(true);
    const Vec3 daheim = stick.transform().position();
    const AudioSource& stimme = *engine().FindObject("ZaehlstimmeKorb")->GetComponent<AudioSource>();
    // Moves the stick and runs one frame, so the zone has noticed the change when the caller looks
    // at its count.
    auto legeIn = [&](Vec3 ort) {
        stick.transform().SetPosition(ort);
        Step();
    };
    legeIn(gm->basket->transform().position());
    ASSERT_EQ(gm->basket->sticks.size(), 1u);
    EXPECT_TRUE(stimme.isPlaying());
    // The first number has to finish before the stick is taken out. Otherwise the voice could
    // still be heard from the rise, and the silence expected after the fall would prove nothing.
    RunFor(1.1);
    legeIn(daheim);
    ASSERT_EQ(gm->basket->sticks.size(), 0u);
    EXPECT_FALSE(stimme.isPlaying());
    // Putting the same stick back raises the count from 0 to 1 again and must be heard again, so a
    // number is not used up once it has been spoken.
    legeIn(gm->basket->transform().position());
    EXPECT_TRUE(stimme.isPlaying());
}

// The count is ours and gives way to the scene's own sounds: it waits while a
// reminder plays, stops when the praise begins, and leaves out the last
// number, which the praise answers.
TEST_F(StovesSceneTest, TheCountNeverTalksOverTheScenesOwnSounds) {
    Step();
    ASSERT_NE(gm, nullptr);
    StickCounter& basket = *gm->basket;
    basket.gameObject().SetActive(true);
    const AudioSource& stimme = *engine().FindObject("ZaehlstimmeKorb")->GetComponent<AudioSource>();
    AudioSource& erinnerung = *gm->reminderAudioBasket;
    AudioSource& praise = *gm->superAudio;
    // As the task does: the third stick sets off the praise in the same frame.
    const Subscription lobBeiDrei = basket.StickCountChanged()->Subscribe([&](int count) {
        if (count == 3) {
            praise.Play();
        }
    });
    // Remembers whether the voice was heard in any frame since the last reset, so a short sound
    // between two checks is not missed.
    bool zaehlte = false;
    // Every frame of the test runs through here, so the rule against talking over is tested frame
    // by frame and not just at the end of a step. The ASSERT leaves only this lambda; the test
    // itself goes on.
    auto frame = [&] {
        Step();
        ASSERT_FALSE(stimme.isPlaying() && (erinnerung.isPlaying() || praise.isPlaying())) << "the count talks over";
        zaehlte = zaehlte || stimme.isPlaying();
    };
    auto legeIn = [&](int i) {
        SceneObject& stick = gm->sticks[static_cast<std::size_t>(i)]->gameObject();
        stick.SetActive(true);
        // The sticks are set 0.02 apart along z, so the third one lies 0.04 from the middle and no
        // two share a place.
        stick.transform().SetPosition(basket.transform().position() + Vec3{0.0f, 0.0f, 0.02f * static_cast<float>(i)});
        frame();
    };

    // The reminder starts before the first stick is placed, so that stick's number has to wait.
    erinnerung.Play();
    legeIn(0);
    EXPECT_FALSE(zaehlte) << "counted during the reminder";
    while (erinnerung.isPlaying()) {
        frame();
    }
    // One more frame is allowed after the reminder ends; by then the delayed number must have
    // begun.
    frame();
    EXPECT_TRUE(stimme.isPlaying()) << "the count did not come after the reminder";

    legeIn(1);
    // Waits until the voice is speaking while two sticks are in the basket, for at most 200 frames
    // so the test cannot hang. The third stick then falls into a running sound, and the silence
    // checked afterwards means that the praise cut it off.
    for (int i = 0; i < 200 && !(stimme.isPlaying() && basket.sticks.size() == 2); ++i) {
        frame();
    }
    legeIn(2);
    EXPECT_TRUE(praise.isPlaying());
    EXPECT_FALSE(stimme.isPlaying());
    // The flag is cleared after the praise has begun, so from here on it can be set only by a
    // number that comes too late.
    zaehlte = false;
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    // The praise must have ended within the 300 frames. If it were still playing, the check below
    // would say nothing about the time after it.
    EXPECT_FALSE(praise.isPlaying());
    EXPECT_FALSE(zaehlte) << "the last count came after the praise";
}

TEST_F(StovesSceneTest, PressingAnAnswerReachesItsQuizAndTheRightOneSetsOffTheFirework) {
    Step();
    ASSERT_NE(gm, nullptr);
    gm->quizGroup1->SetActive(true);
    // Selects the answer directly on its interactable, without a hand or a gaze. The result must
    // be true, which shows that the press was accepted while the panel is active.
    ASSERT_TRUE(engine().FindObject("Quiz1Answer2")->GetComponent<xr::SimpleInteractable>()->Select());
    RunFor(0.5);
    EXPECT_TRUE(gm->quiz1CorrectFrame->gameObject().activeSelf());
    EXPECT_TRUE(gm->quiz1Firework->gameObject().activeSelf());
    // One press gives exactly one burst, so an answer that reached the quiz twice would be
    // noticed.
    EXPECT_EQ(gm->quiz1Firework->bursts(), 1u);
    // The frame of the other quiz must stay hidden, which shows that the press went to its own
    // quiz only.
    EXPECT_FALSE(gm->quiz2CorrectFrame->gameObject().activeSelf());
}

}  // namespace
}  // namespace obl::scenes
