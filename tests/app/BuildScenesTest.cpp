// The scenes of the build as the app wires them: every reference of the
// start scene set and pointing at the object named after its field, the
// experience buttons leading to scenes of the build, the experience scenes
// with their own downloader and Recenterer, and a layout in which looking
// at a button is what hovers it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SimulatedHeadset.h"
#include "app/scenes/BuildScenes.h"
#include "content/VideoDownloader.h"
#include "device/PicoHandSteuerung.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/SceneObject.h"
#include "engine/VideoPlayer.h"
#include "interaction/Blickpunkt.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/pico/HandTracking.h"
#include "school/InfoPunkt.h"
#include "school/InfoPunkteAnker.h"
#include "school/SchoolExperience.h"
#include "start/StartAuswahl.h"
#include "start/StartLaden.h"
#include "start/SzenenVerzeichnis.h"
#include "start/VersionOverlay.h"
#include "tests/support/EngineFixture.h"

namespace obl::app {
namespace {

// Returns the first component, in the engine's iteration order, that is a T or derived from it,
// and null if there is none. The callback has no way to end the walk, so `!found` is what keeps a
// later match from replacing the first. A second T in the scene goes unnoticed here; tests that
// care about that use Count.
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

// Counts derived classes too, as the cast accepts them. Expecting exactly 1 therefore catches both
// a missing component and a doubled one.
template <class T>
int Count(Engine& e) {
    int n = 0;
    e.ForEachComponent([&](Component& c) { n += dynamic_cast<T*>(&c) ? 1 : 0; });
    return n;
}

// Registers the build's scenes but loads none, so each test picks its scene and a failure in one
// scene's wiring stays out of tests that load another.
class BuildScenesTest : public test::EngineTest {
protected:
    BuildScenesTest() {
        // Nothing answers there: the start sequence's loads fail at once.
        AddBuildScenes(engine(), [](Engine& e) {
            // Walks the components that exist when the callback is called, so the address reaches
            // a downloader only once its scene's objects are there.
            e.ForEachComponent([](Component& c) {
                if (auto* d = dynamic_cast<VideoDownloader*>(&c)) {
                    d->baseUrl = "http://127.0.0.1:1";
                }
            });
        });
    }

    // As a member it is constructed before the constructor body runs, so lines logged while the
    // scenes are being registered are counted too.
    LogCapture log;
};

TEST_F(BuildScenesTest, TheBuildHoldsTheThreeScenes) {
    // With three distinct names looked up below, a count of exactly 3 also rules out an additional
    // scene.
    ASSERT_EQ(engine().sceneCountInBuildSettings(), 3);
    for (const char* name : {"Start", "Schule", "Oefen"}) {
        // Tests that an index was found, not its value: the result is dereferenced elsewhere to
        // get the number, so index 0 for "Start" passes here as well.
        EXPECT_TRUE(engine().BuildIndexOf(name)) << name;
    }
    // Other tests load the start scene by the literal index 0 and depend on this.
    EXPECT_EQ(engine().BuildIndexOf("Start"), 0);
}

TEST_F(BuildScenesTest, TheStartSceneHasEveryReferenceSet) {
    engine().LoadSceneImmediately(0);
    StartLaden* laden = Find<StartLaden>(engine());
    ASSERT_NE(laden, nullptr);
    EXPECT_EQ(laden->videoDownloader.Get(), Find<VideoDownloader>(engine()));
    EXPECT_EQ(laden->recenterer.Get(), Find<Recenterer>(engine()));
    // References of the same type can be swapped and still be set, as with jaKnopf and neinKnopf.
    // Comparing the names of the objects they point at catches that.
    EXPECT_EQ(laden->frageWurzel->Name(), "FrageWurzel");
    EXPECT_EQ(laden->jaKnopf->gameObject().Name(), "JaKnopf");
    EXPECT_EQ(laden->neinKnopf->gameObject().Name(), "NeinKnopf");
    EXPECT_EQ(laden->restzeitFeld->gameObject().Name(), "RestzeitFeld");
    EXPECT_EQ(laden->auswahlWurzel->Name(), "AuswahlWurzel");
    EXPECT_TRUE(laden->jaKnopf->zielTreffer);
    EXPECT_TRUE(laden->jaKnopf->ringFortschritt);
    // The countdown field belongs to the question, so it has to hang under the question's root to
    // appear and vanish with it.
    EXPECT_EQ(laden->restzeitFeld->gameObject().Parent(), laden->frageWurzel.Get());
    // The sequence's own objects stay outside the roots it deactivates.
    EXPECT_EQ(laden->gameObject().Parent(), nullptr);

    // Looked up on the root object itself instead of with Find, so a StartAuswahl sitting on some
    // other object fails the test.
    StartAuswahl* auswahl = laden->auswahlWurzel->GetComponent<StartAuswahl>();
    ASSERT_NE(auswahl, nullptr);
    EXPECT_TRUE(auswahl->recenterer);
    EXPECT_TRUE(auswahl->cameraRig);
    // Stops the test on a wrong size, because the loop below indexes entries 0 and 1 directly.
    ASSERT_EQ(auswahl->schaltflaechen.size(), 2u);
    const char* names[] = {"ErlebnisSchule", "ErlebnisOefen"};
    for (std::size_t i = 0; i < 2; ++i) {
        const ErlebnisSchaltflaeche& knopf = *auswahl->schaltflaechen[i];
        EXPECT_EQ(knopf.gameObject().Name(), names[i]);
        // A button whose scene name is not in the directory would lead nowhere; the name is
        // streamed so that the failure shows which one.
        EXPECT_TRUE(SzenenVerzeichnis::IstEnthalten(knopf.szenenName)) << knopf.szenenName;
        ASSERT_TRUE(knopf.zielTreffer);
        // Locking takes the surface away, not the label.
        EXPECT_EQ(knopf.zielTreffer->gameObject().Parent(), &knopf.gameObject());
        EXPECT_TRUE(knopf.beschriftungsFeld && knopf.kreis && knopf.ringFortschritt && knopf.xriTreffer);
    }
    // The label carries the umlaut, while the object and the scene are spelled "ErlebnisOefen" and
    // "Oefen". Using the label as a scene name would not find the scene.
    EXPECT_EQ(auswahl->schaltflaechen[1]->beschriftung, "Öfen");
    EXPECT_EQ(Count<VersionOverlay>(engine()), 1);
    // The streamed part is evaluated only when the comparison fails, that is with at least one
    // error logged, so element 0 exists whenever it is read.
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Messages(LogLevel::Error)[0];
}

TEST_F(BuildScenesTest, EachExperienceSceneHasItsOwnDownloaderAndRecenterer) {
    for (const char* name : {"Schule", "Oefen"}) {
        engine().LoadSceneImmediately(*engine().BuildIndexOf(name));
        // In the second pass this also shows that the downloader of the scene loaded before is
        // gone; otherwise the count would be 2.
        EXPECT_EQ(Count<VideoDownloader>(engine()), 1) << name;
        Recenterer* recenterer = Find<Recenterer>(engine());
        ASSERT_NE(recenterer, nullptr) << name;
        EXPECT_TRUE(recenterer->globalParent && recenterer->cameraRig) << name;
        // Runs a frame before the next load, so that what a scene logs in its first frame is in
        // the log examined after the loop.
        Step();
    }
    // The log covers both scenes. Only the second experience may announce itself as not built, and
    // just once.
    EXPECT_EQ(log.Count(LogLevel::Info, "Das Erlebnis „Schule“ ist in dieser Fassung noch nicht gebaut"), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Das Erlebnis „Öfen“ ist in dieser Fassung noch nicht gebaut"), 1);
}

TEST_F(BuildScenesTest, EverySceneHasOnePicoHandPerSideHangingInTheTrackingSpace) {
    for (const char* name : {"Start", "Schule", "Oefen"}) {
        engine().LoadSceneImmediately(*engine().BuildIndexOf(name));
        // The tracking space is taken as the parent of the centre eye, and anew for each scene
        // because every load brings its own rig.
        const Transform* raum = Find<meta::CameraRig>(engine())->CenterEyeAnchor()->parent();
        std::vector<PicoHandSteuerung::Seite> seiten;
        engine().ForEachComponent([&](Component& c) {
            auto* s = dynamic_cast<PicoHandSteuerung*>(&c);
            if (!s) {
                return;
            }
            // Recorded before the assertion below, which in a lambda returns from this one call
            // and not from the test. The list of sides stays complete even when a hand lacks a
            // part.
            seiten.push_back(s->seite);
            ASSERT_TRUE(s->hand && s->handmodell && s->controllerPico4 && s->controllerNeo3 && s->greifpunkt &&
                        s->tippPunkt && s->zeigepunkt)
                << name;
            EXPECT_EQ(s->hand.Get()->handJoints.size(), 26u) << name;
            // Compares two truth values: for the left hand both must be true, for the right hand
            // both false. A hand of the wrong type fails on either side.
            EXPECT_EQ(s->hand.Get()->handType == pico::HandType::HandLeft, s->IstLinkeHand()) << name;
            for (const Transform* t : {s->greifpunkt.Get(), s->tippPunkt.Get(), s->zeigepunkt.Get(),
                                       &s->controllerNeo3.Get()->transform(), &s->hand.Get()->transform()}) {
                // The direct parent is compared, so an object placed deeper in the rig, where
                // another transform would add its own offset, does not pass.
                EXPECT_EQ(t->parent(), raum) << name << ": " << t->gameObject().Name();
            }
        });
        // Demands exactly one left and one right hand, in that iteration order. The extra
        // parentheses keep the macro from splitting the braced list at its comma.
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
    // The player draws into the very texture that the surface's material shows. Two separate
    // textures would both be set, yet the video would not appear.
    EXPECT_EQ(schule->videoMaterial->mainTexture, schule->videoPlayer->targetTexture);
    EXPECT_TRUE(schule->recenterer && schule->cameraRig && schule->videoDownloader);
    // Videos are numbered from 1 and groups stored from 0, so video 1 has entry 0. The size is
    // asserted first because the loop indexes by that rule.
    ASSERT_EQ(schule->infoGruppen.size(), static_cast<std::size_t>(SchoolExperience::AnzahlVideos));
    for (int video = 1; video <= SchoolExperience::AnzahlVideos; ++video) {
        SceneObject* gruppe = schule->infoGruppen[static_cast<std::size_t>(video - 1)].Get();
        ASSERT_NE(gruppe, nullptr) << video;
        // Builds the name of a group's first marker, such as "InfoPunkt 2-1" for video 2. Its
        // board is then expected as the marker's own child, "Tafel 2-1".
        const std::string marke = "InfoPunkt " + std::to_string(video) + "-1";
        SceneObject* punkt = gruppe->FindChild(marke);
        ASSERT_NE(punkt, nullptr) << marke;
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
    Step();
    // Hidden until their video plays.
    for (const auto& gruppe : schule->infoGruppen) {
        EXPECT_FALSE(gruppe->activeSelf()) << gruppe->Name();
    }
}

TEST_F(BuildScenesTest, LookingAtAnInfoMarkerHoversItWhereverTheUserStands) {
    SimulatedHeadset headset;
    headset.Move({0.4f, 1.6f, -0.3f});
    engine().LoadSceneImmediately(*engine().BuildIndexOf("Schule"));
    // The pose set above reaches the scene only through Apply, which therefore comes after the
    // load and before the first frame.
    headset.Apply(engine());
    Step();
    for (const char* name : {"InfoPunkt 1-1", "InfoPunkt 1-2", "InfoPunkt 3-2"}) {
        SceneObject& marke = *engine().FindObject(name);
        // The groups are hidden until their video plays, and no video plays here, so the test
        // shows the marker's group itself.
        marke.Parent()->SetActive(true);
        headset.LookAt(marke);
        headset.Apply(engine());
        Step();
        // The first Apply brings in the new direction and the step lets the scene react to it.
        // This second one takes the gaze again, against wherever the marker is after that frame.
        headset.Apply(engine());
        EXPECT_EQ(headset.Gazed(), marke.GetComponent<meta::RayInteractable>()) << name;
        // Hides the group again so that its markers cannot catch the gaze meant for the next one.
        marke.Parent()->SetActive(false);
    }
}

TEST_F(BuildScenesTest, LookingAtAButtonIsWhatHoversIt) {
    SimulatedHeadset headset;
    engine().LoadSceneImmediately(0);
    // A layout fixed to world forward would pass without this turn; from -35 degrees the buttons
    // are only where they should be if the content followed the user.
    headset.Look(-35.0f, 0.0f);  // the user stands turned away from world forward
    headset.Apply(engine());
    Step();  // the Recenterer places the content in front of the user
    SceneObject& frage = *engine().FindObject("FrageWurzel");
    // Shown by hand, so the test need not wait for the start sequence to reach its question.
    frage.SetActive(true);

    // The head has not moved since the last Apply, but the buttons were hidden then. The gaze has
    // to be taken again now that they can be hit.
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), nullptr) << "straight ahead lies the gap between the answers";
    for (const char* knopf : {"JaKnopf", "NeinKnopf"}) {
        SceneObject& object = *engine().FindObject(knopf);
        headset.LookAt(object);
        headset.Apply(engine());
        ASSERT_NE(headset.Gazed(), nullptr) << knopf;
        // Here the surface that is hit sits on the button object itself. For the experience
        // buttons further down it sits on a child, which is why their check goes through Parent().
        EXPECT_EQ(&headset.Gazed()->gameObject(), &object) << knopf;
    }

    // Question and choice are not shown together; a question button left active could lie in front
    // of a choice button and take the gaze.
    frage.SetActive(false);
    engine().FindObject("AuswahlWurzel")->SetActive(true);
    for (const char* knopf : {"ErlebnisSchule", "ErlebnisOefen"}) {
        headset.LookAt(*engine().FindObject(knopf));
        headset.Apply(engine());
        ASSERT_NE(headset.Gazed(), nullptr) << knopf;
        EXPECT_EQ(headset.Gazed()->gameObject().Parent()->Name(), knopf);
    }
}

}  // namespace
}  // namespace obl::app
