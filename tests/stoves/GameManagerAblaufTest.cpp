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

using test::kExactFrame;

// Far beyond the length of any clip, so a task routine waiting for this time never opens its task
// during a test.
constexpr float kNever = 1.0e6f;

// `station` counts from 0 here and in the helper below, as in the log, whereas slots and the
// message panel count from 1.
std::string Ended(int station) { return "Video of index " + std::to_string(station) + " is finished"; }
std::string GracePeriod(int station) {
    return "Standbild-Gnadenfrist für Station " + std::to_string(station) +
           " abgelaufen, Aufgabe weiterhin offen — schalte trotzdem weiter.";
}

class GameManagerSequenceTest : public test::StovesTest {
public:
    // Runs before any Build, so each scene built by these tests starts with the four task times
    // out of reach.
    GameManagerSequenceTest() { routinesTimings.assign(4, kNever); }

    // Counts by the ending that all stages share. One line per stage left makes this the measure
    // of whether a stage was ended twice.
    int FinishedCount() const { return log.Count(LogLevel::Info, " is finished"); }
    /// The message panel's text, or nothing while there is no panel.
    std::optional<std::string> PanelText() {
        // Looked up afresh on each call because the panel comes and goes during a test, and a kept
        // pointer would outlive it.
        SceneObject* tafel = engine().FindObject("Oefen_Meldung");
        const Text* text = tafel ? tafel->GetComponentInChildren<Text>() : nullptr;
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    /// Lays every video down; the one of `slot` takes `duration` to prepare.
    void StoreAllVideosWithPreparation(int slot, double duration) {
        StoreAllVideos([slot, duration](int s, ScriptedVideoBackend::Clip& c) {
            if (s == slot) {
                c.prepareSeconds = duration;
            }
        });
    }
    /// Runs the current stage to its end without a task and waits for the
    /// next one to play.
    void Advance() {
        // Read before the advance, because the stage number can already move on while the switch
        // to the next video is still under way.
        const int next = CurrentStage() + 1;
        gm->AdvanceToNextStage();
        ASSERT_TRUE(RunToStage(next));
    }
    /// Brings the current video to its still frame with its task open.
    void RunToStillFrame() {
        // The task has to be open first. Without one the video would run through to its end and
        // the stage would advance instead of holding its picture.
        OpenTask();
        SkipToBeforeTheEnd(0.5);
        ASSERT_TRUE(RunUntilWithin([this] { return !Current().isPlaying(); }, 2.0));
    }
};

// --- the start --------------------------------------------------------------------

TEST_F(GameManagerSequenceTest, StartsStageZeroAfterFiveSecondsOfBlackWithEveryOtherPlayerAtRest) {
    Build();
    Step(kExactFrame);
    // Finished is a static member and so belongs to no single scene; a new start must show it as
    // false.
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_EQ(Tint(), kBlack);
    for (SceneObject* o : {&basketCounter->gameObject(), &fireplaceCounter->gameObject(), quiz1, quiz2}) {
        EXPECT_FALSE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : allSticks) {
        EXPECT_FALSE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    for (int i = 0; i < kStages; ++i) {
        EXPECT_TRUE(log.Has(LogLevel::Info, "file://" + Path(i + 1))) << i;
        EXPECT_FALSE(players[static_cast<std::size_t>(i)]->enabled()) << i;
        EXPECT_FALSE(playerTarget[static_cast<std::size_t>(i)]->IsCreated()) << i;
    }

    // With the first step this comes to about 4.92 s, so the black phase is not over yet. The next
    // 0.125 s carries it past 5 s, when the player and the hourglass come on while the surface is
    // still black.
    RunFor(4.9, kExactFrame);
    EXPECT_FALSE(players[0]->enabled());
    EXPECT_FALSE(hourglass->activeSelf());
    RunFor(0.125, kExactFrame);
    EXPECT_TRUE(players[0]->enabled());
    EXPECT_TRUE(hourglass->activeSelf());
    EXPECT_EQ(Tint(), kBlack);
    ASSERT_TRUE(RunToStage(0, 1.0));
    // The first video is not faded in.
    EXPECT_EQ(Tint(), kWhite);
    EXPECT_FALSE(hourglass->activeSelf());
    EXPECT_EQ(CurrentStage(), 0);
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{});
}

TEST_F(GameManagerSequenceTest, TurnsTheSecondStagesPlayerHalfRoundOnceAndNoOtherPlayer) {
    Build();
    RunFor(1.0, kExactFrame);
    // Applies the rotation to the forward direction: a half turn maps z = 1 to z = -1. A second
    // turn within this run would bring it back to 1.
    const Vec3 ahead = players[1]->transform().localRotation * Vec3{0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(ahead.z, -1.0f, 1e-5f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_EQ(players[0]->transform().localRotation, Quat::Identity());
    EXPECT_EQ(players[2]->transform().localRotation, Quat::Identity());
}

TEST_F(GameManagerSequenceTest, ASingleStageEndsTheExperienceAndTurnsNothing) {
    Build([](GameManager& g) {
        // Only the manager's lists shrink. The second player remains in the scene, so the test can
        // see that it was not turned.
        g.videoPlayers.resize(1);
        g.videoClips.resize(1);
    });
    ASSERT_TRUE(RunToStage(0));
    EXPECT_EQ(players[0]->transform().localRotation, Quat::Identity());
    EXPECT_EQ(players[1]->transform().localRotation, Quat::Identity());
    ASSERT_TRUE(RunUntilWithin([] { return GameManager::Finished; }, kVideoLength + 1.0));
    EXPECT_EQ(FinishedCount(), 1);
}

struct SetupFault {
    const char* name;
    std::function<void(GameManager&)> setup;
    std::string fehler;
};

class GameManagerSetupTest : public GameManagerSequenceTest, public ::testing::WithParamInterface<SetupFault> {};

TEST_P(GameManagerSetupTest, AMissingSettingIsNamedOnceAndTheSequenceGoesOnWithoutIt) {
    Build(GetParam().setup);
    ASSERT_TRUE(RunToStage(0));
    // Compares the whole list of errors, so a message repeated for the same setting would fail as
    // well.
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{GetParam().fehler});
    // Going from stage 0 to stage 1 proves that the sequence survives the fault. For the row with
    // four players it stays clear of the fifth stage, which has none.
    Advance();
}

INSTANTIATE_TEST_SUITE_P(Missing, GameManagerSetupTest,
                         ::testing::Values(SetupFault{"Korb", [](GameManager& g) { g.basket.Reset(); },
                                                      "GameManager: basket is not assigned."},
                                           SetupFault{"Quiz2", [](GameManager& g) { g.quizGroup2.Reset(); },
                                                      "GameManager: quizGroup2 is not assigned."},
                                           SetupFault{"Stoecke", [](GameManager& g) { g.sticks.clear(); },
                                                      "GameManager: sticks is not assigned."},
                                           SetupFault{"Spieler", [](GameManager& g) { g.videoPlayers.resize(4); },
                                                      "GameManager: 4 video players for 5 stages."}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- which file a stage plays ----------------------------------------------------

struct ManifestCase {
    const char* name;
    /// What the local manifest holds for slot 2; absent removes the entry.
    std::optional<std::string> entry;
    /// The file stage 1 plays.
    std::string file;
};

class GameManagerFileTest : public GameManagerSequenceTest, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(GameManagerFileTest, EachStagePlaysTheFileOfItsSlotElseItsVideoClipsName) {
    // Provides a complete store with its manifest; the lines below change only the entry for slot
    // 2, which belongs to the stage with index 1.
    StoreAllVideos();
    const std::string pfad = (Folder() / "manifest.local.json").string();
    LocalManifest m = LocalManifest::Load(pfad);
    // The old entry goes in every case, so that the row without an entry really has none and the
    // others have just the new one.
    std::erase_if(m.entries, [](const LocalManifest::Entry& e) { return e.slot == 2; });
    if (GetParam().entry) {
        m.Set(2, std::string(64, 'b'), *GetParam().entry);
    }
    ASSERT_EQ(test::Failure(m.Save(pfad)), std::nullopt);
    // A clip name that differs from the stored file makes the resulting path tell which of the two
    // sources was used.
    Build([](GameManager& g) { g.videoClips[1] = "ersatz.mp4"; });
    Step(kExactFrame);
    const std::string want = (Folder() / GetParam().file).string();
    EXPECT_EQ(gm->GetVideoClipPath(1), want);
    EXPECT_EQ(players[1]->url, "file://" + want);
    EXPECT_TRUE(log.Has(LogLevel::Info, "file://" + want));
    // The neighbouring stage keeps its own file, so the change to slot 2 did not shift the
    // assignment.
    EXPECT_EQ(players[2]->url, "file://" + Path(3));
}

// An empty name and a name that leads out of the videos folder are treated like a missing entry,
// and the stage falls back to its clip name.
INSTANTIATE_TEST_SUITE_P(Manifest, GameManagerFileTest,
                         ::testing::Values(ManifestCase{"Entry", "oefen-02-neu.mp4", "oefen-02-neu.mp4"},
                                           ManifestCase{"WithoutEntry", std::nullopt, "ersatz.mp4"},
                                           ManifestCase{"EmptyName", "", "ersatz.mp4"},
                                           ManifestCase{"NameOutOfTheFolder", "../schule/schule-01.mp4", "ersatz.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerSequenceTest, WithoutAnyLocalManifestEveryStagePlaysItsVideoClipsName) {
    StoreAllVideos();
    // Only the manifest goes. The video files stay, so the stage can still play by its clip name.
    std::filesystem::remove(Folder() / "manifest.local.json");
    Build();
    ASSERT_TRUE(RunToStage(0));
    EXPECT_EQ(players[0]->url, "file://" + Path(1));
}

// --- the switch from stage to stage ----------------------------------------------

TEST_F(GameManagerSequenceTest, ADoubleAdvanceMovesExactlyOneStage) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // The skip routine and the end event of the same stage, in one frame.
    CompleteTask(superAudio);
    gm->AdvanceToNextStage();
    gm->AdvanceToNextStage();
    players[0]->loopPointReached.Invoke(players[0]);
    // Waits until the skip routine started by CompleteTask would have run out too. Of the four
    // requests to end stage 0, only one may take effect.
    RunFor(soundLengths.super + 0.5, kExactFrame);
    ASSERT_TRUE(RunToStage(1));
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(CurrentStage(), 1);
    EXPECT_EQ(FinishedCount(), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, Ended(0)));
    EXPECT_FALSE(superAudio->isPlaying());
    for (int i = 0; i < kStages; ++i) {
        // Exactly one player may be on. The others must also have given up their render targets,
        // not merely have stopped.
        EXPECT_EQ(players[static_cast<std::size_t>(i)]->enabled(), i == 1) << i;
        if (i != 1) {
            EXPECT_FALSE(playerTarget[static_cast<std::size_t>(i)]->IsCreated()) << i;
        }
    }
}

TEST_F(GameManagerSequenceTest, AnAdvanceFadesToBlackSwitchesAndFadesBackIn) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    gm->AdvanceToNextStage();
    // Half of the 3 s fade, so the tint is near 0.5. The old player stays on until the surface is
    // fully black, which hides the switch.
    RunFor(1.5, kExactFrame);
    EXPECT_NEAR(Tint().r, 0.5f, 0.02f);
    EXPECT_TRUE(players[0]->enabled());
    RunFor(1.5, kExactFrame);
    EXPECT_EQ(Tint(), kBlack);
    ASSERT_TRUE(RunToStage(1, 1.0));
    EXPECT_FALSE(players[0]->enabled());
    EXPECT_FALSE(players[1]->isLooping);
    // Fading back in takes another 3 s, counted from when the new video plays.
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(Tint(), kWhite);
}

TEST_F(GameManagerSequenceTest, AnEndEventFromAnotherStagesPlayerIsLoggedAndIgnored) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // The player of stage 2 reports an end while stage 0 runs. The report is matched against the
    // current stage, so it must not move the sequence.
    players[2]->loopPointReached.Invoke(players[2]);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Ignoring loopPoint from video index 2, current stageIndex is 0"));
    RunFor(1.0, kExactFrame);
    EXPECT_TRUE(PlaysStage(0));
    EXPECT_EQ(FinishedCount(), 0);
}

TEST_F(GameManagerSequenceTest, AnEndEventFromAPlayerOutsideTheSequenceIsAWarning) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    auto& foreign = engine().CreateObject("Fremd").AddComponent<VideoPlayer>();
    // Connects a player that is not in the manager's list to the same handler, to reach the branch
    // in which the sender cannot be found.
    foreign.loopPointReached.Subscribe(gm, &GameManager::OnCurrentVideoFinished);
    foreign.loopPointReached.Invoke(&foreign);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "OnCurrentVideoFinished: source VideoPlayer not found in array."));
    RunFor(1.0, kExactFrame);
    EXPECT_TRUE(PlaysStage(0));
    // The test made this subscription itself, so it also takes it back.
    foreign.loopPointReached.Unsubscribe(gm, &GameManager::OnCurrentVideoFinished);
}

TEST_F(GameManagerSequenceTest, AVideoThatEndsWithoutATaskAdvances) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // No task is open here, so reaching the end is enough to advance. The 10 s allowed below cover
    // the fade and the preparation of the next video.
    SkipToBeforeTheEnd(0.25);
    ASSERT_TRUE(RunToStage(1, 10.0));
    EXPECT_EQ(FinishedCount(), 1);
}

// --- still frame and grace period -------------------------------------------------

TEST_F(GameManagerSequenceTest, AnOpenTaskHoldsTheLastPictureAndTheGracePeriodAdvancesOnRealTimeAtTimeScaleZero) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    RunToStillFrame();
    // The player must stay prepared and only pause: its last picture, taken within 0.2 s of the
    // end, is what remains on the surface.
    EXPECT_TRUE(Current().isPrepared());
    EXPECT_GT(Current().time(), kVideoLength - 0.2);
    // The headset comes off: scaled time stands, the grace period runs on.
    engine().SetTimeScale(0.0f);
    // The grace period is 20 s. 19.9 s must change nothing, and the further 0.2 s carry it past
    // the limit although the game clock stands still.
    RunFor(19.9, kExactFrame);
    EXPECT_EQ(CurrentStage(), 0);
    EXPECT_EQ(FinishedCount(), 0);
    RunFor(0.2, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, GracePeriod(0)));
    EXPECT_TRUE(log.Has(LogLevel::Info, Ended(0)));
    EXPECT_EQ(CurrentStage(), 1);
    // The mark for an open task has to be cleared with the stage, or the next video would be held
    // at its end as well.
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    engine().SetTimeScale(1.0f);
    ASSERT_TRUE(RunToStage(1, 10.0));
}

TEST_F(GameManagerSequenceTest, WithoutAGracePeriodTheStillFrameHoldsUntilTheTaskIsDone) {
    // Zero switches the grace period off; it does not mean that it runs out at once.
    Build([](GameManager& g) { g.standbildGnadenfristSekunden = 0.0f; });
    ASSERT_TRUE(RunToStage(0));
    RunToStillFrame();
    // Six times the usual 20 s, so a grace period still running somewhere would have shown itself.
    RunFor(120.0, kExactFrame);
    EXPECT_EQ(CurrentStage(), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_FALSE(Current().isPlaying());
    CompleteTask(superAudio);
    ASSERT_TRUE(RunToStage(1, 10.0));
}

TEST_F(GameManagerSequenceTest, ATaskCompletedDuringTheStillFrameResumesTheVideoWhoseEndThenAdvances) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    RunToStillFrame();
    RunFor(5.0, kExactFrame);
    // Completing the task lets the rest of the video run, but muted, because the praise is played
    // over it.
    CompleteTask(superAudio);
    EXPECT_TRUE(Current().isPlaying());
    EXPECT_EQ(VideoVolume(), 0.0f);
    EXPECT_TRUE(superAudio->isPlaying());
    // The video's end comes long before the praise has played.
    ASSERT_TRUE(RunUntilWithin([this] { return FinishedCount() == 1; }, 1.0));
    Step(kExactFrame);
    EXPECT_FALSE(superAudio->isPlaying());
    // The switch has to give the old player its volume back, as the praise was cut off before it
    // could do so by ending.
    EXPECT_EQ(playerSound[0]->volume, 1.0f);
    // Longer than the 20 s grace period that began with the still frame. Completing the task must
    // have cancelled it, or it would end stage 1.
    RunFor(25.0, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "reached its natural end"), 0);
    EXPECT_TRUE(PlaysStage(1));
    EXPECT_EQ(FinishedCount(), 1);
}

TEST_F(GameManagerSequenceTest, AnOpenTaskAtTheVideosNaturalEndPausesAndStartsOneGracePeriod) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // The end comes between two checks of the still-frame watch.
    GameManagerSeam::_warteAufAufgabe(*gm) = true;
    // 0.01 s is less than one frame of 1/64 s, about 0.0156 s. The video therefore reaches its end
    // within the next frame, before the watch can pause it.
    SkipToBeforeTheEnd(0.01);
    ASSERT_TRUE(RunUntilWithin([this] { return !Current().isPlaying(); }, 1.0));
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Video of index 0 reached its natural end, but the task is still open — pausing instead of "
                        "skipping."));
    RunFor(10.0, kExactFrame);
    // A second end report does not start the grace period afresh.
    players[0]->loopPointReached.Invoke(players[0]);
    // Ten and ten seconds make up the grace period counted from the first end. Had the second
    // report restarted it, it would now be only half over.
    RunFor(10.0, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, GracePeriod(0)));
    EXPECT_EQ(CurrentStage(), 1);
    ASSERT_TRUE(RunToStage(1, 10.0));
}

TEST_F(GameManagerSequenceTest, AGracePeriodOfAnEarlierStageDoesNothingInALaterOne) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    RunToStillFrame();
    // The task is done, and the stage ends through its skip routine before
    // the grace period would have run out.
    CompleteTask(superAudio);
    // Asks for a grace period although the task is already done; it must not take hold.
    gm->StarteGnadenfristFallsNoetig(0);
    ASSERT_TRUE(RunToStage(1, 10.0));
    OpenTask();
    // With a task open in stage 1, a leftover grace period of stage 0 would find something to act
    // on within these 25 s. It has to recognise that its stage is past.
    RunFor(25.0, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Info, "Standbild-Gnadenfrist"), 0);
    EXPECT_EQ(CurrentStage(), 1);
}

// --- sound over the video ----------------------------------------------------------

TEST_F(GameManagerSequenceTest, ASecondSoundKeepsTheVideoMutedUntilItEnds) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    gm->PlayAudioOverVideo(quizGeneralCorrect);
    RunFor(0.5, kExactFrame);
    gm->PlayAudioOverVideo(superAudio);
    EXPECT_FALSE(quizGeneralCorrect->isPlaying());
    // Checks shortly before the second sound ends. The end or stopping of the first sound must not
    // have turned the video's volume up again in the meantime.
    RunFor(soundLengths.super - 0.25, kExactFrame);
    EXPECT_EQ(VideoVolume(), 0.0f);
    ASSERT_TRUE(RunUntilWithin([this] { return VideoVolume() == 1.0f; }, 0.5));
    EXPECT_FALSE(superAudio->isPlaying());
}

TEST_F(GameManagerSequenceTest, TheSkipRoutineEndsTheStageAfterTheSoundsLengthOnlyInItsOwnStage) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    CompleteTask(superAudio);
    // The two runs enclose the sound's length from both sides: nothing happens 0.1 s before it,
    // and the stage has ended 0.1 s after it.
    RunFor(soundLengths.super - 0.1, kExactFrame);
    EXPECT_EQ(FinishedCount(), 0);
    RunFor(0.2, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, Ended(0)));
    ASSERT_TRUE(RunToStage(1));
    // A skip routine that outlives its stage does nothing in the next.
    auto late = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(superAudio));
    const int stageBefore = CurrentStage();
    gm->AdvanceToNextStage();
    ASSERT_TRUE(RunToStage(stageBefore + 1));
    // Lets the leftover routine run out inside the following stage. The two ends counted are stage
    // 0 and the direct advance; a third would come from that routine.
    RunFor(soundLengths.super + 1.0, kExactFrame);
    EXPECT_EQ(FinishedCount(), 2);
    (void)late;
}

// --- the fast-forward key ------------------------------------------------------------

TEST_F(GameManagerSequenceTest, SpacePressedAndReleasedInOneFrameFastForwardsUntilItNextGoesUp) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // Down and up fall between two frames, so the frame sees both at once. The press must win, and
    // this release must not end the fast-forward.
    engine().input().SetKey(Key::Space, true);
    engine().input().SetKey(Key::Space, false);
    Step(kExactFrame);
    EXPECT_EQ(Current().playbackSpeed, 20.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Spce pressed"));
    const double before = Current().time();
    RunFor(0.5, kExactFrame);
    // Half a second at twenty times the speed moves the video on by 0.5 * 20 = 10 s.
    EXPECT_NEAR(Current().time() - before, 10.0, 0.01);
    // A new press keeps the speed and is logged again; it is the release after it that brings the
    // speed back to 1.
    engine().input().SetKey(Key::Space, true);
    Step(kExactFrame);
    EXPECT_EQ(Current().playbackSpeed, 20.0f);
    engine().input().SetKey(Key::Space, false);
    Step(kExactFrame);
    EXPECT_EQ(Current().playbackSpeed, 1.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 2);
}

TEST_F(GameManagerSequenceTest, SpaceBeforeTheFirstVideoDoesNothing) {
    Build();
    // One frame in, the sequence is still in its 5 s of black and no video runs that could be sped
    // up.
    Step(kExactFrame);
    engine().input().SetKey(Key::Space, true);
    Step(kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Info, "Spce pressed"), 0);
}

// --- placement test mode ------------------------------------------------------------

TEST_F(GameManagerSequenceTest, PlacementTestModeShowsEveryTaskObjectRecentresOnceAndPlaysNothing) {
    Build([this](GameManager& g) {
        g.objectPlacementTesting = true;
        // Only the sequence places the content here.
        recenterer->SetEnabled(false);
    });
    // The head is moved after building and before the first frame, so the content must follow to x
    // = 1 in that frame.
    rig->CreateAnchors().SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::Identity());
    Step(kExactFrame);
    EXPECT_NEAR(inhalt->position().x, 1.0f, 1e-5f);
    rig->CreateAnchors().SetPositionAndRotation({-1.0f, 1.6f, 0.0f}, Quat::Identity());
    // A minute with the head elsewhere shows that the content is placed once and not kept with the
    // head. It is also far longer than the black phase after which the first video would start.
    RunFor(60.0, kExactFrame);
    EXPECT_NEAR(inhalt->position().x, 1.0f, 1e-5f);
    for (SceneObject* o : {&basketCounter->gameObject(), &fireplaceCounter->gameObject(), quiz1, quiz2}) {
        EXPECT_TRUE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : allSticks) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    for (VideoPlayer* vp : players) {
        EXPECT_FALSE(vp->enabled());
        EXPECT_FALSE(vp->isPrepared());
    }
    EXPECT_EQ(Tint(), kWhite);
    EXPECT_FALSE(GameManager::Finished);
}

// --- the end ------------------------------------------------------------------------

TEST_F(GameManagerSequenceTest, AfterTheLastStageThePlayersStopTheSurfaceTurnsBlackAndLaterEventsAreInert) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // One advance fewer than there are stages leads to the last stage and leaves it playing.
    for (int i = 0; i < kStages - 1; ++i) {
        Advance();
    }
    RunFor(3.0, kExactFrame);
    ASSERT_EQ(Tint(), kWhite);
    // A skip routine and a sound are put under way just before the end, to see that finishing
    // clears them. The routine is stored in the manager's own field, as if the manager had started
    // it.
    GameManagerSeam::_skipRoutine(*gm) = gm->StartRoutine(gm->WaitForAudioAndSkipVideo(superAudio));
    gm->PlayAudioOverVideo(quiz2Explanation);
    SkipToBeforeTheEnd(0.1);
    ASSERT_TRUE(RunUntilWithin([] { return GameManager::Finished; }, 1.0));
    EXPECT_FALSE(quiz2Explanation->isPlaying());
    for (int i = 0; i < kStages; ++i) {
        const VideoPlayer& vp = *players[static_cast<std::size_t>(i)];
        EXPECT_FALSE(vp.isPlaying()) << i;
        EXPECT_FALSE(vp.isPrepared()) << i;
        EXPECT_FALSE(vp.enabled()) << i;
        EXPECT_FALSE(playerTarget[static_cast<std::size_t>(i)]->IsCreated()) << i;
    }
    // Half the tint is gone after 0.75 s, so the closing fade takes 1.5 s, half as long as a fade
    // between stages.
    RunFor(0.75, kExactFrame);
    EXPECT_NEAR(Tint().r, 0.5f, 0.03f);
    RunFor(0.75, kExactFrame);
    EXPECT_EQ(Tint(), kBlack);

    // The log size is taken here because the calls that follow may add exactly one line, the
    // ignored end event. The stage index is then 5, one past the last stage.
    const std::size_t manifestEntries = log.Entries().size();
    players[4]->loopPointReached.Invoke(players[4]);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Ignoring loopPoint from video index 4, current stageIndex is 5"));
    gm->AdvanceToNextStage();
    OpenTask();
    gm->StarteGnadenfristFallsNoetig(4);
    // Long enough for a skip routine or a 20 s grace period to run out, had one of these calls
    // started it.
    RunFor(soundLengths.super + 30.0, kExactFrame);
    EXPECT_EQ(log.Entries().size(), manifestEntries + 1);
    EXPECT_TRUE(GameManager::Finished);
    EXPECT_EQ(Tint(), kBlack);
    EXPECT_EQ(FinishedCount(), kStages);
}

// --- videos that do not prepare or start ------------------------------------------

constexpr const char* kRetry1 = "Video at index 1 failed to prepare within 15 seconds, retrying once...";
// Follows the retry message when the second wait has passed as well, so the tests expect the two
// in this order.
constexpr const char* kAfterRetry1 = "Video at index 1 still not prepared after retry.";
constexpr const char* kDoesNotStart1 = "Video at index 1 did not start playing within 10 seconds.";

TEST_F(GameManagerSequenceTest, AVideoReadyOnlyDuringItsRetryPlaysAfterOneError) {
    // Slot 2 is the stage with index 1. 20 s is more than one wait of 15 s but less than two, so
    // the video becomes ready during the retry.
    StoreAllVideosWithPreparation(2, 20.0);
    Build();
    ASSERT_TRUE(RunToStage(0));
    gm->AdvanceToNextStage();
    ASSERT_TRUE(RunToStage(1, 60.0));
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{kRetry1});
    EXPECT_FALSE(hourglass->activeSelf());
    EXPECT_EQ(PanelText(), std::nullopt);
}

TEST_F(GameManagerSequenceTest, AStageWhoseVideoNeverPreparesSaysSoAndMovesOnAfterTheDisplayTime) {
    StoreAllVideosWithPreparation(2, 1.0e6);
    Build();
    ASSERT_TRUE(RunToStage(0));
    gm->AdvanceToNextStage();
    // Fade-out, two prepare waits and the play wait.
    RunFor(3.0 + 15.0 + 15.0 + 10.0 + 0.25, kExactFrame);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{kRetry1, kAfterRetry1, kDoesNotStart1,
                                        "Video at index 1 does not play; moving on in 10 seconds."}));
    EXPECT_FALSE(hourglass->activeSelf());
    // The panel counts for the wearer, so index 1 reads as station 2 of 5.
    EXPECT_EQ(PanelText(),
              "Das Video von Station 2 von 5 lässt sich nicht abspielen.\nGleich geht es mit der "
              "nächsten Station weiter.");
    EXPECT_EQ(CurrentStage(), 1);
    // With the quarter second from before, the panel has stood for about 9.75 s of its 10 s, and
    // the stage must not have changed yet.
    RunFor(9.5, kExactFrame);
    EXPECT_EQ(CurrentStage(), 1);
    ASSERT_TRUE(RunUntilWithin([this] { return CurrentStage() == 2; }, 1.0));
    EXPECT_TRUE(log.Has(LogLevel::Info, Ended(1)));
    Step(kExactFrame);
    EXPECT_EQ(PanelText(), std::nullopt);
    ASSERT_TRUE(RunToStage(2, 10.0));
}

TEST_F(GameManagerSequenceTest, AFirstVideoThatNeverPreparesGetsTheSameLimitAndThePanel) {
    StoreAllVideosWithPreparation(1, 1.0e6);
    Build();
    // The black phase takes the place of the fade, and no wait for playing follows. The panel is
    // therefore due after 35 s, and the message about not starting is absent from the errors.
    RunFor(5.0 + 15.0 + 15.0 + 0.25, kExactFrame);
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{"Video at index 0 failed to prepare within 15 seconds, retrying once...",
                                        "Video at index 0 still not prepared after retry.",
                                        "Video at index 0 does not play; moving on in 10 seconds."}));
    EXPECT_EQ(PanelText(),
              "Das Video von Station 1 von 5 lässt sich nicht abspielen.\nGleich geht es mit der "
              "nächsten Station weiter.");
    EXPECT_FALSE(hourglass->activeSelf());
    ASSERT_TRUE(RunToStage(1, 20.0));
    EXPECT_EQ(PanelText(), std::nullopt);
    // The first video to play is now that of stage 1, and unlike stage 0 it is faded in, which
    // takes 3 s.
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(Tint(), kWhite);
}

TEST_F(GameManagerSequenceTest, AVideoThatStartsWhileThePanelStandsTakesThePanelAwayAndPlaysOn) {
    // Preparation starts after 5 s of black and ends near 40 s. The panel stands from 35 s to 45
    // s, so the video becomes ready in the middle of it.
    StoreAllVideosWithPreparation(1, 35.0);
    Build();
    RunFor(5.0 + 30.0 + 1.0, kExactFrame);
    ASSERT_NE(PanelText(), std::nullopt);
    ASSERT_TRUE(RunToStage(0, 10.0));
    Step(kExactFrame);
    EXPECT_EQ(PanelText(), std::nullopt);
    // The panel's 10 s run out during this time. The move it announced must have been dropped, or
    // stage 0 would be left.
    RunFor(20.0, kExactFrame);
    EXPECT_TRUE(PlaysStage(0));
}

TEST_F(GameManagerSequenceTest, ALastStageWhoseVideoNeverPreparesEndsTheExperience) {
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 5) {
            // This clip fails on opening instead of preparing slowly, and the sequence has to
            // reach the same panel.
            c.openError = "Invalid data found when processing input";
        }
    });
    Build();
    ASSERT_TRUE(RunToStage(0));
    for (int i = 0; i < kStages - 2; ++i) {
        Advance();
    }
    // Called directly because Advance would wait for the next video to play, which the last one
    // never does.
    gm->AdvanceToNextStage();
    ASSERT_TRUE(RunUntilWithin([this] { return PanelText().has_value(); }, 60.0));
    EXPECT_EQ(PanelText(), "Das Video von Station 5 von 5 lässt sich nicht abspielen.\nDas Erlebnis endet hier.");
    EXPECT_TRUE(log.Has(LogLevel::Error, "VideoPlayer 'VideoPlayer5': Invalid data found when processing input"));
    ASSERT_TRUE(RunUntilWithin([] { return GameManager::Finished; }, 11.0));
    Step(kExactFrame);
    EXPECT_EQ(PanelText(), std::nullopt);
}

TEST_F(GameManagerSequenceTest, WhileThePanelStandsWithTheHeadsetOffTheSceneStartsOverAfterEightSeconds) {
    StoreAllVideosWithPreparation(1, 1.0e6);
    Build([](GameManager& g) { g.engine().CreateObject("Headset").AddComponent<MountHeadsetController>(); });
    ASSERT_TRUE(RunUntilWithin([this] { return PanelText().has_value(); }, 60.0));
    meta::HeadsetEvents::RaiseUnmounted();
    // The restart is due after 8 s, before the panel's 10 s are over. The scene is built anew
    // instead of moving on to the next station.
    RunFor(7.9, kExactFrame);
    EXPECT_EQ(builds, 1);
    RunFor(0.2, kExactFrame);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(PanelText(), std::nullopt);
    meta::HeadsetEvents::RaiseMounted();
    EXPECT_FALSE(GameManager::Finished);
    // The new scene goes through the black phase and both waits from the beginning, and so arrives
    // at the panel again.
    RunFor(5.0 + 30.0 + 0.5, kExactFrame);
    EXPECT_NE(PanelText(), std::nullopt);
}

// --- the editor aid ------------------------------------------------------------------

TEST_F(GameManagerSequenceTest, TheEditorAidJumpsAMarkedVideoToItsTaskTimeOnce) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    auto& help = engine().CreateObject("EditorHelper").AddComponent<EditorHelper>();
    help.videoPlayers = {players[0], players[1]};
    // Each entry belongs to the player at the same position; marking entry 0 sends the first
    // player to 12.5 s.
    help.routinesTimings = {12.5f, 3.0f};
    help.windVideo = {false, false};
    Step(kExactFrame);
    help.SetBool(0);
    EXPECT_TRUE(help.windVideo[0]);
    Step(kExactFrame);
    EXPECT_FALSE(help.windVideo[0]);
    // The video may already have played on for one frame after the jump, hence the tolerance of a
    // frame.
    EXPECT_NEAR(players[0]->time(), 12.5, kExactFrame + 1e-9);
    RunFor(1.0, kExactFrame);
    // One second later it has moved on by one second. A jump repeated each frame would have held
    // it at 12.5 s.
    EXPECT_NEAR(players[0]->time(), 13.5, 2 * kExactFrame);
}

}  // namespace
}  // namespace obl
