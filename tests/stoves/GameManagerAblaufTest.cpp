// The stoves stage sequence on the manual clock: start, switches, still
// frame, grace period, sound over the video, fast-forward key and the end.
// The task times lie beyond the clips, so no task routine shows its task on
// its own; a test opens and completes tasks the way the task routines do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/MountHeadsetController.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Text.h"
#include "platform/meta/HeadsetEvents.h"
#include "stoves/EditorHelper.h"
#include "tests/stoves/GameManagerSeam.h"
#include "tests/stoves/StovesFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl {
namespace {

// In seconds, about eleven and a half days, and so later than any time a test here runs to.
constexpr float kNie = 1.0e6f;

// The log line that marks the end of a stage; stages count from 0 here, unlike the panel's text,
// which counts from 1.
std::string Beendet(int station) { return "Video of index " + std::to_string(station) + " is finished"; }
std::string Gnadenfrist(int station) {
    return "Standbild-Gnadenfrist für Station " + std::to_string(station) +
           " abgelaufen, Aufgabe weiterhin offen — schalte trotzdem weiter.";
}

class GameManagerAblaufTest : public test::StovesTest {
public:
    // Has to happen before a test calls Baue, since the scene is set up with these times.
    GameManagerAblaufTest() { routinesTimings.assign(4, kNie); }

    // Counts the stages that have ended by their log lines; a stage ended twice would show as one
    // too many.
    int Beendete() const { return log.Count(LogLevel::Info, " is finished"); }
    /// The message panel's text, or nothing while there is no panel.
    std::optional<std::string> Tafeltext() {
        SceneObject* tafel = engine().FindObject("Oefen_Meldung");
        const Text* text = tafel ? tafel->GetComponentInChildren<Text>() : nullptr;
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    /// Lays every video down; the one of `slot` takes `sekunden` to prepare.
    void LegeAlleAbMitVorbereitung(int slot, double sekunden) {
        // The callback sees each slot's clip while the files are laid down. Slots count from 1, so
        // slot 2 is the video of stage 1.
        LegeAlleAb([slot, sekunden](int s, ScriptedVideoBackend::Clip& c) {
            if (s == slot) {
                c.prepareSeconds = sekunden;
            }
        });
    }
    /// Runs the current stage to its end without a task and waits for the
    /// next one to play.
    void SchalteWeiter() {
        // Read before the advance, because the stage index moves on during the switch and the
        // target would then be one too far.
        const int naechste = Station() + 1;
        gm->AdvanceToNextStage();
        ASSERT_TRUE(LaufeBisStation(naechste));
    }
    /// Brings the current video to its still frame with its task open.
    void BisZumStandbild() {
        // The task has to be open before the video nears its end, otherwise the video would run
        // out and the stage would advance. The jump leaves half a second to play, and the wait
        // ends once the player has paused.
        OpenTask();
        SpringeVorsEnde(0.5);
        ASSERT_TRUE(LaufeBis([this] { return !Aktueller().isPlaying(); }, 2.0));
    }
};

// --- the start --------------------------------------------------------------------

TEST_F(GameManagerAblaufTest, StartsStageZeroAfterFiveSecondsOfBlackWithEveryOtherPlayerAtRest) {
    // Follows the start in three phases: black with everything at rest, then the first player
    // enabled under the hourglass, then the picture. The surface stays black through the second
    // phase, so an unprepared video is not seen.
    Baue();
    Step(kFrame);
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_EQ(Tint(), kSchwarz);
    for (SceneObject* o : {&korb->gameObject(), &feuerstelle->gameObject(), quiz1, quiz2}) {
        EXPECT_FALSE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : stoecke) {
        EXPECT_FALSE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    for (int i = 0; i < kStationen; ++i) {
        // Every stage's file is already logged after the first frame, although no player is
        // enabled and no render target exists yet.
        EXPECT_TRUE(log.Has(LogLevel::Info, "file://" + Pfad(i + 1))) << i;
        EXPECT_FALSE(spieler[static_cast<std::size_t>(i)]->enabled()) << i;
        EXPECT_FALSE(spielerZiel[static_cast<std::size_t>(i)]->IsCreated()) << i;
    }

    // Together with the first frame this stays just under the five seconds; the 0.125 seconds that
    // follow cross them.
    Laufen(4.9);
    EXPECT_FALSE(spieler[0]->enabled());
    EXPECT_FALSE(sanduhr->activeSelf());
    Laufen(0.125);
    EXPECT_TRUE(spieler[0]->enabled());
    EXPECT_TRUE(sanduhr->activeSelf());
    EXPECT_EQ(Tint(), kSchwarz);
    ASSERT_TRUE(LaufeBisStation(0, 1.0));
    // The first video is not faded in.
    EXPECT_EQ(Tint(), kWeiss);
    EXPECT_FALSE(sanduhr->activeSelf());
    EXPECT_EQ(Station(), 0);
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{});
}

TEST_F(GameManagerAblaufTest, TurnsTheSecondStagesPlayerHalfRoundOnceAndNoOtherPlayer) {
    Baue();
    Laufen(1.0);
    // The turned forward axis is compared instead of the quaternion, because a quaternion and its
    // negation describe the same rotation. Forward pointing to z = -1 is half a turn.
    const Vec3 vorn = spieler[1]->transform().localRotation * Vec3{0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(vorn.z, -1.0f, 1e-5f);
    EXPECT_NEAR(vorn.x, 0.0f, 1e-5f);
    EXPECT_EQ(spieler[0]->transform().localRotation, Quat::Identity());
    EXPECT_EQ(spieler[2]->transform().localRotation, Quat::Identity());
}

TEST_F(GameManagerAblaufTest, ASingleStageEndsTheExperienceAndTurnsNothing) {
    // Both lists are cut to one entry, since their lengths have to match. The second player still
    // exists in the scene but no longer belongs to the sequence, so it must keep its rotation.
    Baue([](GameManager& g) {
        g.videoPlayers.resize(1);
        g.videoClips.resize(1);
    });
    ASSERT_TRUE(LaufeBisStation(0));
    EXPECT_EQ(spieler[0]->transform().localRotation, Quat::Identity());
    EXPECT_EQ(spieler[1]->transform().localRotation, Quat::Identity());
    ASSERT_TRUE(LaufeBis([] { return GameManager::Finished; }, kVideoLaenge + 1.0));
    EXPECT_EQ(Beendete(), 1);
}

// One broken setup: the name becomes the test's suffix, the function takes the setting away, and
// the text is the complete error expected.
struct Einrichtungsfehler {
    const char* name;
    std::function<void(GameManager&)> einrichten;
    std::string fehler;
};

class GameManagerEinrichtungTest : public GameManagerAblaufTest,
                                   public ::testing::WithParamInterface<Einrichtungsfehler> {};

TEST_P(GameManagerEinrichtungTest, AMissingSettingIsNamedOnceAndTheSequenceGoesOnWithoutIt) {
    Baue(GetParam().einrichten);
    ASSERT_TRUE(LaufeBisStation(0));
    // Comparing the whole list of errors proves both that the message comes once and that no other
    // error follows from the gap.
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{GetParam().fehler});
    SchalteWeiter();
}

// The last case shortens the players but not the clips, so the number of stages remains five and
// the message reads 4 for 5.
INSTANTIATE_TEST_SUITE_P(Fehlt, GameManagerEinrichtungTest,
                         ::testing::Values(Einrichtungsfehler{"Korb", [](GameManager& g) { g.basket.Reset(); },
                                                              "GameManager: basket is not assigned."},
                                           Einrichtungsfehler{"Quiz2", [](GameManager& g) { g.quizGroup2.Reset(); },
                                                              "GameManager: quizGroup2 is not assigned."},
                                           Einrichtungsfehler{"Stoecke", [](GameManager& g) { g.sticks.clear(); },
                                                              "GameManager: sticks is not assigned."},
                                           Einrichtungsfehler{"Spieler",
                                                              [](GameManager& g) { g.videoPlayers.resize(4); },
                                                              "GameManager: 4 video players for 5 stages."}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- which file a stage plays ----------------------------------------------------

struct Manifestfall {
    const char* name;
    /// What the local manifest holds for slot 2; absent removes the entry.
    std::optional<std::string> eintrag;
    /// The file stage 1 plays.
    std::string datei;
};

// Each case changes only the manifest entry of slot 2, so any difference in the file played by
// stage 1 comes from that entry.
class GameManagerDateiTest : public GameManagerAblaufTest, public ::testing::WithParamInterface<Manifestfall> {};

TEST_P(GameManagerDateiTest, EachStagePlaysTheFileOfItsSlotElseItsVideoClipsName) {
    LegeAlleAb();
    const std::string pfad = (Ordner() / "manifest.local.json").string();
    LocalManifest m = LocalManifest::Load(pfad);
    // The existing entry goes first in every case. Without this the case with no entry would still
    // find the one written when the files were laid down.
    std::erase_if(m.entries, [](const LocalManifest::Entry& e) { return e.slot == 2; });
    if (GetParam().eintrag) {
        m.Set(2, std::string(64, 'b'), *GetParam().eintrag);
    }
    // The manifest has to be on disk before Baue, because the paths are already settled after the
    // first frame.
    ASSERT_EQ(test::Failure(m.Save(pfad)), std::nullopt);
    // A name that differs from the slot's usual file, so a fallback to the clip list can be told
    // apart from a manifest hit.
    Baue([](GameManager& g) { g.videoClips[1] = "ersatz.mp4"; });
    Step(kFrame);
    const std::string erwartet = (Ordner() / GetParam().datei).string();
    EXPECT_EQ(gm->GetVideoClipPath(1), erwartet);
    EXPECT_EQ(spieler[1]->url, "file://" + erwartet);
    EXPECT_TRUE(log.Has(LogLevel::Info, "file://" + erwartet));
    // The neighbouring stage keeps its own file, which shows that a fallback applies per slot and
    // not to the whole manifest.
    EXPECT_EQ(spieler[2]->url, "file://" + Pfad(3));
}

// An empty name and a name that leads out of the folder count as no entry at all: both fall back
// to the clip's name.
INSTANTIATE_TEST_SUITE_P(Manifest, GameManagerDateiTest,
                         ::testing::Values(Manifestfall{"Eintrag", "oefen-02-neu.mp4", "oefen-02-neu.mp4"},
                                           Manifestfall{"OhneEintrag", std::nullopt, "ersatz.mp4"},
                                           Manifestfall{"LeererName", "", "ersatz.mp4"},
                                           Manifestfall{"NameAusDemOrdner", "../schule/schule-01.mp4", "ersatz.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerAblaufTest, WithoutAnyLocalManifestEveryStagePlaysItsVideoClipsName) {
    LegeAlleAb();
    // Removed only after the videos are laid down, so the files are there and just the list of
    // them is gone.
    std::filesystem::remove(Ordner() / "manifest.local.json");
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    EXPECT_EQ(spieler[0]->url, "file://" + Pfad(1));
}

// --- the switch from stage to stage ----------------------------------------------

TEST_F(GameManagerAblaufTest, ADoubleAdvanceMovesExactlyOneStage) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // The skip routine and the end event of the same stage, in one frame.
    SchliesseAufgabeAb(superAudio);
    // Together with the skip routine started above, four requests to end stage 0 are now under
    // way. The first one wins; the others must not carry over into stage 1.
    gm->AdvanceToNextStage();
    gm->AdvanceToNextStage();
    spieler[0]->loopPointReached.Invoke(spieler[0]);
    // Waits past the length of the sound, so that the skip routine would have had its turn if it
    // were still running.
    Laufen(tonlaengen.super + 0.5);
    ASSERT_TRUE(LaufeBisStation(1));
    Laufen(5.0);
    EXPECT_EQ(Station(), 1);
    EXPECT_EQ(Beendete(), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, Beendet(0)));
    EXPECT_FALSE(superAudio->isPlaying());
    for (int i = 0; i < kStationen; ++i) {
        // Exactly one player may be enabled after a switch, and the others must have given up
        // their render targets.
        EXPECT_EQ(spieler[static_cast<std::size_t>(i)]->enabled(), i == 1) << i;
        if (i != 1) {
            EXPECT_FALSE(spielerZiel[static_cast<std::size_t>(i)]->IsCreated()) << i;
        }
    }
}

TEST_F(GameManagerAblaufTest, AnAdvanceFadesToBlackSwitchesAndFadesBackIn) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    gm->AdvanceToNextStage();
    // The fade to black takes three seconds, so halfway through the tint is 0.5. The old player
    // stays enabled meanwhile, since its picture is what fades.
    Laufen(1.5);
    EXPECT_NEAR(Tint().r, 0.5f, 0.02f);
    EXPECT_TRUE(spieler[0]->enabled());
    Laufen(1.5);
    EXPECT_EQ(Tint(), kSchwarz);
    ASSERT_TRUE(LaufeBisStation(1, 1.0));
    EXPECT_FALSE(spieler[0]->enabled());
    EXPECT_FALSE(spieler[1]->isLooping);
    // The fade back in also takes three seconds and begins once the new video plays.
    Laufen(3.0);
    EXPECT_EQ(Tint(), kWeiss);
}

TEST_F(GameManagerAblaufTest, AnEndEventFromAnotherStagesPlayerIsLoggedAndIgnored) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // Stage 2's player reports an end while stage 0 runs. The handler compares the sender's index
    // with the current stage, so the report must not end stage 0.
    spieler[2]->loopPointReached.Invoke(spieler[2]);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Ignoring loopPoint from video index 2, current stageIndex is 0"));
    Laufen(1.0);
    EXPECT_TRUE(SpieltStation(0));
    EXPECT_EQ(Beendete(), 0);
}

TEST_F(GameManagerAblaufTest, AnEndEventFromAPlayerOutsideTheSequenceIsAWarning) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    auto& fremd = engine().CreateObject("Fremd").AddComponent<VideoPlayer>();
    // The player is not in the sequence's list, so the subscription is made by hand to get its
    // event to the handler at all.
    fremd.loopPointReached.Subscribe(gm, &GameManager::OnCurrentVideoFinished);
    fremd.loopPointReached.Invoke(&fremd);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "OnCurrentVideoFinished: source VideoPlayer not found in array."));
    Laufen(1.0);
    EXPECT_TRUE(SpieltStation(0));
    fremd.loopPointReached.Unsubscribe(gm, &GameManager::OnCurrentVideoFinished);
}

TEST_F(GameManagerAblaufTest, AVideoThatEndsWithoutATaskAdvances) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // No task is open here, so the end of the video alone has to trigger the switch. The ten
    // seconds leave room for the fade and the start of the next video.
    SpringeVorsEnde(0.25);
    ASSERT_TRUE(LaufeBisStation(1, 10.0));
    EXPECT_EQ(Beendete(), 1);
}

// --- still frame and grace period -------------------------------------------------

TEST_F(GameManagerAblaufTest, AnOpenTaskHoldsTheLastPictureAndTheGracePeriodAdvancesOnRealTimeAtTimeScaleZero) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    BisZumStandbild();
    // The player is paused, not stopped: it has to remain prepared to keep showing its last
    // picture.
    EXPECT_TRUE(Aktueller().isPrepared());
    EXPECT_GT(Aktueller().time(), kVideoLaenge - 0.2);
    // The headset comes off: scaled time stands, the grace period runs on.
    engine().SetTimeScale(0.0f);
    // The grace period is 20 seconds: nothing happens up to 19.9, and the next 0.2 seconds pass
    // the limit.
    Laufen(19.9);
    EXPECT_EQ(Station(), 0);
    EXPECT_EQ(Beendete(), 0);
    Laufen(0.2);
    EXPECT_TRUE(log.Has(LogLevel::Info, Gnadenfrist(0)));
    EXPECT_TRUE(log.Has(LogLevel::Info, Beendet(0)));
    // The stage index moves on even with scaled time standing still. The time scale is restored
    // before the test waits for the next video to play.
    EXPECT_EQ(Station(), 1);
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    engine().SetTimeScale(1.0f);
    ASSERT_TRUE(LaufeBisStation(1, 10.0));
}

TEST_F(GameManagerAblaufTest, WithoutAGracePeriodTheStillFrameHoldsUntilTheTaskIsDone) {
    // Zero switches the grace period off instead of letting it expire at once. The 120 seconds
    // below are six times the usual 20.
    Baue([](GameManager& g) { g.standbildGnadenfristSekunden = 0.0f; });
    ASSERT_TRUE(LaufeBisStation(0));
    BisZumStandbild();
    Laufen(120.0);
    EXPECT_EQ(Station(), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_FALSE(Aktueller().isPlaying());
    SchliesseAufgabeAb(superAudio);
    ASSERT_TRUE(LaufeBisStation(1, 10.0));
}

TEST_F(GameManagerAblaufTest, ATaskCompletedDuringTheStillFrameResumesTheVideoWhoseEndThenAdvances) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    BisZumStandbild();
    // Completes the task a quarter of the way into the grace period, so that period is still
    // pending when the video resumes.
    Laufen(5.0);
    SchliesseAufgabeAb(superAudio);
    EXPECT_TRUE(Aktueller().isPlaying());
    // The praise mutes the resumed video, whose remaining fraction of a second then runs out under
    // it.
    EXPECT_EQ(Videoton(), 0.0f);
    EXPECT_TRUE(superAudio->isPlaying());
    // The video's end comes long before the praise has played.
    ASSERT_TRUE(LaufeBis([this] { return Beendete() == 1; }, 1.0));
    Step(kFrame);
    // Ending the stage cuts the praise off and gives the old player its volume back, so no mute is
    // left behind.
    EXPECT_FALSE(superAudio->isPlaying());
    EXPECT_EQ(spielerTon[0]->volume, 1.0f);
    // Long enough for both leftovers of stage 0, the grace period and the skip routine, to have
    // come due. Stage 1 must still be playing, with only one stage ended.
    Laufen(25.0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "reached its natural end"), 0);
    EXPECT_TRUE(SpieltStation(1));
    EXPECT_EQ(Beendete(), 1);
}

TEST_F(GameManagerAblaufTest, AnOpenTaskAtTheVideosNaturalEndPausesAndStartsOneGracePeriod) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // The end comes between two checks of the still-frame watch.
    GameManagerSeam::_warteAufAufgabe(*gm) = true;
    SpringeVorsEnde(0.01);
    ASSERT_TRUE(LaufeBis([this] { return !Aktueller().isPlaying(); }, 1.0));
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Video of index 0 reached its natural end, but the task is still open — pausing instead of "
                        "skipping."));
    Laufen(10.0);
    // A second end report does not start the grace period afresh.
    spieler[0]->loopPointReached.Invoke(spieler[0]);
    // The two waits of ten seconds add up to 20 from the first end report. If the second report
    // had restarted the period, stage 0 would hold for another ten seconds.
    Laufen(10.0);
    EXPECT_TRUE(log.Has(LogLevel::Info, Gnadenfrist(0)));
    EXPECT_EQ(Station(), 1);
    ASSERT_TRUE(LaufeBisStation(1, 10.0));
}

TEST_F(GameManagerAblaufTest, AGracePeriodOfAnEarlierStageDoesNothingInALaterOne) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    BisZumStandbild();
    // The task is done, and the stage ends through its skip routine before
    // the grace period would have run out.
    SchliesseAufgabeAb(superAudio);
    // Asks for a grace period for stage 0 although its task is already done, so that one could be
    // pending across the switch.
    gm->StarteGnadenfristFallsNoetig(0);
    ASSERT_TRUE(LaufeBisStation(1, 10.0));
    // With a task open again, the waiting flag alone would let an old grace period fire. Only its
    // link to stage 0 keeps it from ending stage 1 during the 25 seconds.
    OpenTask();
    Laufen(25.0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_EQ(Station(), 1);
}

// --- sound over the video ----------------------------------------------------------

TEST_F(GameManagerAblaufTest, ASecondSoundKeepsTheVideoMutedUntilItEnds) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    gm->PlayAudioOverVideo(quizGeneralCorrect);
    Laufen(0.5);
    // The second sound replaces the first one. The first one's pending unmute has to be dropped
    // with it, or the video could become audible under the second sound.
    gm->PlayAudioOverVideo(superAudio);
    EXPECT_FALSE(quizGeneralCorrect->isPlaying());
    Laufen(tonlaengen.super - 0.25);
    EXPECT_EQ(Videoton(), 0.0f);
    // The volume comes back in the half second around the end of the second sound, which began a
    // quarter of a second earlier in this window.
    ASSERT_TRUE(LaufeBis([this] { return Videoton() == 1.0f; }, 0.5));
    EXPECT_FALSE(superAudio->isPlaying());
}

TEST_F(GameManagerAblaufTest, TheSkipRoutineEndsTheStageAfterTheSoundsLengthOnlyInItsOwnStage) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    SchliesseAufgabeAb(superAudio);
    // A tenth of a second before the sound's end the stage still runs; a tenth after it the stage
    // is over.
    Laufen(tonlaengen.super - 0.1);
    EXPECT_EQ(Beendete(), 0);
    Laufen(0.2);
    EXPECT_TRUE(log.Has(LogLevel::Info, Beendet(0)));
    ASSERT_TRUE(LaufeBisStation(1));
    // A skip routine that outlives its stage does nothing in the next.
    auto spaet = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(superAudio));
    const int stationVorher = Station();
    gm->AdvanceToNextStage();
    ASSERT_TRUE(LaufeBisStation(stationVorher + 1));
    Laufen(tonlaengen.super + 1.0);
    // Stage 0 and stage 1 have ended. A third would mean that the late routine had ended stage 2
    // as well.
    EXPECT_EQ(Beendete(), 2);
    (void)spaet;
}

// --- the fast-forward key ------------------------------------------------------------

TEST_F(GameManagerAblaufTest, SpacePressedAndReleasedInOneFrameFastForwardsUntilItNextGoesUp) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // Press and release both fall between two frames. The press takes effect, while the release in
    // the same frame does not undo it.
    engine().input().SetKey(Key::Space, true);
    engine().input().SetKey(Key::Space, false);
    Step(kFrame);
    EXPECT_EQ(Aktueller().playbackSpeed, 20.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Spce pressed"));
    const double vorher = Aktueller().time();
    Laufen(0.5);
    // Half a second at twenty times the speed moves the video ten seconds forward.
    EXPECT_NEAR(Aktueller().time() - vorher, 10.0, 0.01);
    // A second press is logged again but leaves the speed at 20; it is the release in a later
    // frame that brings it back to 1.
    engine().input().SetKey(Key::Space, true);
    Step(kFrame);
    EXPECT_EQ(Aktueller().playbackSpeed, 20.0f);
    engine().input().SetKey(Key::Space, false);
    Step(kFrame);
    EXPECT_EQ(Aktueller().playbackSpeed, 1.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 2);
}

TEST_F(GameManagerAblaufTest, SpaceBeforeTheFirstVideoDoesNothing) {
    Baue();
    Step(kFrame);
    // One frame after the start the scene is still in its five seconds of black, with no playing
    // video to speed up.
    engine().input().SetKey(Key::Space, true);
    Step(kFrame);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 0);
}

// --- placement test mode ------------------------------------------------------------

TEST_F(GameManagerAblaufTest, PlacementTestModeShowsEveryTaskObjectRecentresOnceAndPlaysNothing) {
    Baue([this](GameManager& g) {
        g.objectPlacementTesting = true;
        // Only the sequence places the content here.
        recenterer->SetEnabled(false);
    });
    // The rig moves before the first step and the content follows to x = 1. It moves again to x =
    // -1 afterwards, and the content staying at 1 for a minute proves that it was placed only
    // once.
    rig->CreateAnchors().SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::Identity());
    Step(kFrame);
    EXPECT_NEAR(inhalt->position().x, 1.0f, 1e-5f);
    rig->CreateAnchors().SetPositionAndRotation({-1.0f, 1.6f, 0.0f}, Quat::Identity());
    Laufen(60.0);
    EXPECT_NEAR(inhalt->position().x, 1.0f, 1e-5f);
    for (SceneObject* o : {&korb->gameObject(), &feuerstelle->gameObject(), quiz1, quiz2}) {
        EXPECT_TRUE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : stoecke) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    // Neither enabled nor prepared: this mode must not even begin to load a video.
    for (VideoPlayer* vp : spieler) {
        EXPECT_FALSE(vp->enabled());
        EXPECT_FALSE(vp->isPrepared());
    }
    EXPECT_EQ(Tint(), kWeiss);
    EXPECT_FALSE(GameManager::Finished);
}

// --- the end ------------------------------------------------------------------------

TEST_F(GameManagerAblaufTest, AfterTheLastStageThePlayersStopTheSurfaceTurnsBlackAndLaterEventsAreInert) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // Four advances lead from stage 0 to stage 4, the last of five.
    for (int i = 0; i < kStationen - 1; ++i) {
        SchalteWeiter();
    }
    // Lets the last fade-in finish, so that the fade to black at the end starts from white.
    Laufen(3.0);
    ASSERT_EQ(Tint(), kWeiss);
    // Stored in the manager's own field and joined by a running sound, so that the end of the
    // experience meets both a pending skip and audio it has to stop.
    GameManagerSeam::_skipRoutine(*gm) = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(superAudio));
    gm->PlayAudioOverVideo(quiz2Explanation);
    SpringeVorsEnde(0.1);
    ASSERT_TRUE(LaufeBis([] { return GameManager::Finished; }, 1.0));
    EXPECT_FALSE(quiz2Explanation->isPlaying());
    for (int i = 0; i < kStationen; ++i) {
        const VideoPlayer& vp = *spieler[static_cast<std::size_t>(i)];
        EXPECT_FALSE(vp.isPlaying()) << i;
        EXPECT_FALSE(vp.isPrepared()) << i;
        EXPECT_FALSE(vp.enabled()) << i;
        EXPECT_FALSE(spielerZiel[static_cast<std::size_t>(i)]->IsCreated()) << i;
    }
    // The closing fade takes 1.5 seconds, half the length of the fade between stages, so 0.75
    // seconds give a tint of 0.5.
    Laufen(0.75);
    EXPECT_NEAR(Tint().r, 0.5f, 0.03f);
    Laufen(0.75);
    EXPECT_EQ(Tint(), kSchwarz);

    // The baseline for the check below: of everything tried after the end, only the late end event
    // may add a log line.
    const std::size_t eintraege = log.Entries().size();
    spieler[4]->loopPointReached.Invoke(spieler[4]);
    // After the last stage the index stands at 5, one past the final player, so an event from
    // player 4 no longer matches it.
    EXPECT_TRUE(log.Has(LogLevel::Info, "Ignoring loopPoint from video index 4, current stageIndex is 5"));
    gm->AdvanceToNextStage();
    OpenTask();
    gm->StarteGnadenfristFallsNoetig(4);
    // Outlasts both the sound and the grace period, so anything the calls above had started would
    // have shown itself.
    Laufen(tonlaengen.super + 30.0);
    EXPECT_EQ(log.Entries().size(), eintraege + 1);
    EXPECT_TRUE(GameManager::Finished);
    EXPECT_EQ(Tint(), kSchwarz);
    // One end for each stage, the last included; the late calls have added none.
    EXPECT_EQ(Beendete(), kStationen);
}

// --- videos that do not prepare or start ------------------------------------------

constexpr const char* kRetry1 = "Video at index 1 failed to prepare within 15 seconds, retrying once...";
// Follows a second wait of 15 seconds, after which the sequence stops waiting for the preparation.
constexpr const char* kNachRetry1 = "Video at index 1 still not prepared after retry.";
// Comes from a separate wait for playback, which begins after the preparation waits.
constexpr const char* kStartetNicht1 = "Video at index 1 did not start playing within 10 seconds.";

TEST_F(GameManagerAblaufTest, AVideoReadyOnlyDuringItsRetryPlaysAfterOneError) {
    // Twenty seconds outlast the first wait of 15 but end within the second. This works only if
    // the retry does not start the preparation anew.
    LegeAlleAbMitVorbereitung(2, 20.0);
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    gm->AdvanceToNextStage();
    ASSERT_TRUE(LaufeBisStation(1, 60.0));
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{kRetry1});
    EXPECT_FALSE(sanduhr->activeSelf());
    EXPECT_EQ(Tafeltext(), std::nullopt);
}

TEST_F(GameManagerAblaufTest, AStageWhoseVideoNeverPreparesSaysSoAndMovesOnAfterTheDisplayTime) {
    LegeAlleAbMitVorbereitung(2, 1.0e6);
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    gm->AdvanceToNextStage();
    // Fade-out, two prepare waits and the play wait.
    Laufen(3.0 + 15.0 + 15.0 + 10.0 + 0.25);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{kRetry1, kNachRetry1, kStartetNicht1,
                                        "Video at index 1 does not play; moving on in 10 seconds."}));
    EXPECT_FALSE(sanduhr->activeSelf());
    EXPECT_EQ(Tafeltext(),
              "Das Video von Station 2 von 5 lässt sich nicht abspielen.\nGleich geht es mit der "
              "nächsten Station weiter.");
    // The failed stage remains the current one while its panel stands. The index moves only after
    // the ten seconds of display, between 9.5 and 10.5 here.
    EXPECT_EQ(Station(), 1);
    Laufen(9.5);
    EXPECT_EQ(Station(), 1);
    ASSERT_TRUE(LaufeBis([this] { return Station() == 2; }, 1.0));
    EXPECT_TRUE(log.Has(LogLevel::Info, Beendet(1)));
    // The panel needs one more frame to disappear after the stage has changed.
    Step(kFrame);
    EXPECT_EQ(Tafeltext(), std::nullopt);
    ASSERT_TRUE(LaufeBisStation(2, 10.0));
}

TEST_F(GameManagerAblaufTest, AFirstVideoThatNeverPreparesGetsTheSameLimitAndThePanel) {
    LegeAlleAbMitVorbereitung(1, 1.0e6);
    Baue();
    // Five seconds of black and two preparation waits. The first stage has no separate wait for
    // playback, so three errors are expected instead of four.
    Laufen(5.0 + 15.0 + 15.0 + 0.25);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{"Video at index 0 failed to prepare within 15 seconds, retrying once...",
                                        "Video at index 0 still not prepared after retry.",
                                        "Video at index 0 does not play; moving on in 10 seconds."}));
    EXPECT_EQ(Tafeltext(),
              "Das Video von Station 1 von 5 lässt sich nicht abspielen.\nGleich geht es mit der "
              "nächsten Station weiter.");
    EXPECT_FALSE(sanduhr->activeSelf());
    ASSERT_TRUE(LaufeBisStation(1, 20.0));
    EXPECT_EQ(Tafeltext(), std::nullopt);
    // The next stage fades in normally even though no first picture was ever shown, and it ends at
    // full white.
    Laufen(3.0);
    EXPECT_EQ(Tint(), kWeiss);
}

TEST_F(GameManagerAblaufTest, AVideoThatStartsWhileThePanelStandsTakesThePanelAwayAndPlaysOn) {
    // Preparation begins after the five seconds of black, so the video is ready at about 40
    // seconds, while the panel stands from about 35 to 45.
    LegeAlleAbMitVorbereitung(1, 35.0);
    Baue();
    Laufen(5.0 + 30.0 + 1.0);
    ASSERT_NE(Tafeltext(), std::nullopt);
    ASSERT_TRUE(LaufeBisStation(0, 10.0));
    Step(kFrame);
    EXPECT_EQ(Tafeltext(), std::nullopt);
    // Runs well past the moment the panel would have moved the sequence on, which proves that the
    // pending advance was dropped with the panel.
    Laufen(20.0);
    EXPECT_TRUE(SpieltStation(0));
}

TEST_F(GameManagerAblaufTest, ALastStageWhoseVideoNeverPreparesEndsTheExperience) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 5) {
            // The clip fails to open, rather than taking too long, and still ends in the same
            // panel and the same display time.
            c.openError = "Invalid data found when processing input";
        }
    });
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    for (int i = 0; i < kStationen - 2; ++i) {
        SchalteWeiter();
    }
    // Called directly because SchalteWeiter waits for the next stage to play, which stage 4 cannot
    // do.
    gm->AdvanceToNextStage();
    ASSERT_TRUE(LaufeBis([this] { return Tafeltext().has_value(); }, 60.0));
    EXPECT_EQ(Tafeltext(), "Das Video von Station 5 von 5 lässt sich nicht abspielen.\nDas Erlebnis endet hier.");
    EXPECT_TRUE(log.Has(LogLevel::Error, "VideoPlayer 'VideoPlayer5': Invalid data found when processing input"));
    // The panel's ten seconds plus one for slack; on the last stage they lead to the end instead
    // of another switch.
    ASSERT_TRUE(LaufeBis([] { return GameManager::Finished; }, 11.0));
    Step(kFrame);
    EXPECT_EQ(Tafeltext(), std::nullopt);
}

TEST_F(GameManagerAblaufTest, WhileThePanelStandsWithTheHeadsetOffTheSceneStartsOverAfterEightSeconds) {
    LegeAlleAbMitVorbereitung(1, 1.0e6);
    // The controller is added in the setup function, so it is part of the scene whose panel and
    // headset events are tested.
    Baue([](GameManager& g) { g.engine().CreateObject("Headset").AddComponent<MountHeadsetController>(); });
    ASSERT_TRUE(LaufeBis([this] { return Tafeltext().has_value(); }, 60.0));
    meta::HeadsetEvents::RaiseUnmounted();
    Laufen(7.9);
    // The count of scene builds tells a restart from a mere change of stage: still 1 at 7.9
    // seconds, then 2 at 8.1.
    EXPECT_EQ(aufbauten, 1);
    Laufen(0.2);
    EXPECT_EQ(aufbauten, 2);
    EXPECT_EQ(Tafeltext(), std::nullopt);
    meta::HeadsetEvents::RaiseMounted();
    EXPECT_FALSE(GameManager::Finished);
    // The rebuilt scene goes through its black and both preparation waits from the beginning, so
    // the panel returns after about 35 seconds.
    Laufen(5.0 + 30.0 + 0.5);
    EXPECT_NE(Tafeltext(), std::nullopt);
}

// --- the editor aid ------------------------------------------------------------------

TEST_F(GameManagerAblaufTest, TheEditorAidJumpsAMarkedVideoToItsTaskTimeOnce) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    auto& hilfe = engine().CreateObject("EditorHelper").AddComponent<EditorHelper>();
    hilfe.videoPlayers = {spieler[0], spieler[1]};
    hilfe.routinesTimings = {12.5f, 3.0f};
    hilfe.windVideo = {false, false};
    Step(kFrame);
    // Only marks the video; the jump to 12.5 seconds comes in the helper's next frame, which also
    // clears the mark.
    hilfe.SetBool(0);
    EXPECT_TRUE(hilfe.windVideo[0]);
    Step(kFrame);
    EXPECT_FALSE(hilfe.windVideo[0]);
    EXPECT_NEAR(spieler[0]->time(), 12.5, kFrame + 1e-9);
    Laufen(1.0);
    // A second later the video has simply played on to 13.5. If the mark still worked, it would be
    // held at 12.5.
    EXPECT_NEAR(spieler[0]->time(), 13.5, 2 * kFrame);
}

}  // namespace
}  // namespace obl
