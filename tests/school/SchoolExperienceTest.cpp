// The school sequence on scripted clips: the files lie in a real video store
// with a real local manifest, the player plays them through the scripted
// backend, and the manual clock decides how long preparing and playing take.

#include "school/SchoolExperience.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/LocalManifest.h"
#include "engine/Culture.h"
#include "engine/Font.h"
#include "engine/LogCapture.h"
#include "engine/Material.h"
#include "engine/ScriptedVideoBackend.h"
#include "engine/VideoPlayer.h"
#include "platform/meta/CameraRig.h"
#include "stoves/GameManager.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

// Frames of 1/64 s add up exactly, so "after 15 s" means exactly that.
using test::kExactFrame;
constexpr const char* kTint = "_Tint";
constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kAllPlayed = "Schul-Erlebnis: alle Videos gespielt.";

// Wires a real SchoolExperience to a scripted video backend, so a clip's length, preparing time
// and errors are set by the test. A test stores its videos, calls Build and then steps frames; it
// reads the result from the two event lists, the log, the material's tint and the groups'
// visibility.
class SchoolExperienceTest : public test::EngineTest {
public:
    // The default backend factory is static, so it must be set before Build creates the player,
    // and the destructor has to take it back or later tests would get scripted clips too.
    SchoolExperienceTest() {
        engine().persistentDataPath = data.str();
        VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(clips));
        // Left over from an earlier experience: the sequence must clear it.
        GameManager::Finished = true;
    }
    ~SchoolExperienceTest() override { VideoPlayer::SetDefaultBackendFactory({}); }

    std::filesystem::path Folder() const { return data / "Videos" / "schule"; }
    std::string Path(int slot) const { return (Folder() / Name(slot)).string(); }
    // Slots count from 1, while the events and groupObjects count from 0: slot 3 is schule-03.mp4,
    // with event index 2. The fixed 0 gives two digits only for slots 1 to 9.
    static std::string Name(int slot) { return "schule-0" + std::to_string(slot) + ".mp4"; }

    /// Lays the videos of `slots` down with their manifest entries, each a
    /// scripted clip of 2 s unless `clip` says otherwise.
    void StoreVideos(const std::vector<int>& slots,
                     const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LocalManifest m;
        for (int slot : slots) {
            test::TempDir::Write(Folder() / Name(slot), "video");
            m.Set(slot, std::string(64, 'a'), Name(slot));
            ScriptedVideoBackend::Clip c{.length = 2.0};
            if (clip) {
                clip(slot, c);
            }
            // The key is the full path that the player's URL leads to. Clips may be added after
            // the constructor because the factory holds the same library.
            clips->clips[Path(slot)] = c;
        }
        // A failing ASSERT leaves only this helper, not the test that called it; the test would
        // run on with whatever was stored.
        ASSERT_EQ(test::Failure(m.Save((Folder() / "manifest.local.json").string())), std::nullopt);
    }
    void StoreAllVideos(const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        StoreVideos({1, 2, 3, 4, 5, 6, 7, 8, 9}, clip);
    }
    /// Changes the local manifest on the device.
    void ChangeManifest(const std::function<void(LocalManifest&)>& change) {
        // Loads, edits and saves the whole manifest, so it has to run after StoreVideos, which
        // writes a new one from scratch.
        const std::string pfad = (Folder() / "manifest.local.json").string();
        LocalManifest m = LocalManifest::Load(pfad);
        change(m);
        ASSERT_EQ(test::Failure(m.Save(pfad)), std::nullopt);
    }

    /// The school scene's parts; `einrichten` may change the sequence's
    /// settings before it wakes.
    void Build(const std::function<void(SchoolExperience&)>& setup = {}, int groups = 9) {
        // The components do not wake while the batch lives, that is until this function returns.
        // The player, material, groups and listeners can therefore be set one after another, and
        // setup can still take them away, before the sequence sees them.
        Engine::AwakeBatch batch(engine());
        rig = &engine().CreateObject("KameraRig").AddComponent<meta::CameraRig>();
        rig->CreateAnchors().SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        player = &engine().CreateObject("VideoPlayer").AddComponent<VideoPlayer>();
        material = std::make_shared<Material>(nullptr);
        // White at first, so a black tint seen later must have come from the sequence.
        material->SetColor(kTint, kWhite);
        for (int i = 0; i < groups; ++i) {
            groupObjects.push_back(&engine().CreateObject("InfoGruppe " + std::to_string(i + 1)));
        }
        schule = &engine().CreateObject("SchoolExperience").AddComponent<SchoolExperience>();
        schule->videoPlayer = player;
        schule->videoMaterial = material;
        schule->cameraRig = rig;
        for (SceneObject* g : groupObjects) {
            schule->infoGruppen.emplace_back(g);
        }
        // Both events are empty optionals until emplaced; a listener can only be added after that.
        schule->VideoGestartet.emplace();
        schule->VideoGestartet->AddListener([this](int i) { started.push_back(i); });
        schule->VideoBeendet.emplace();
        schule->VideoBeendet->AddListener([this](int i) { ended.push_back(i); });
        if (setup) {
            setup(*schule);
        }
    }

    bool RunUntilWithin(const std::function<bool()>& condition, double limitSeconds = 600.0) {
        // The limit becomes a number of frames: 600 s at 1/64 s each are 38400 frames. It counts
        // stepped time, so a long limit costs computing, not waiting.
        return RunUntil(condition, static_cast<int>(limitSeconds / kExactFrame), kExactFrame);
    }
    bool Fertig() const { return log.Has(LogLevel::Info, kAllPlayed); }

    /// The panel's object and text, or nothing while there is no panel.
    SceneObject* Panel() { return engine().FindObject("SchulErlebnis_Meldung"); }
    // Gives nothing both without a panel and with a panel that has no text, so a comparison with
    // nullopt alone does not prove that the object is gone; Panel() does.
    std::optional<std::string> PanelText() {
        SceneObject* tafel = Panel();
        const Text* text = tafel ? tafel->GetComponentInChildren<Text>() : nullptr;
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    Color Tint() const { return material->GetColor(kTint); }
    int VisibleCount() const {
        int n = 0;
        for (SceneObject* g : groupObjects) {
            n += g->activeSelf() ? 1 : 0;
        }
        return n;
    }

    test::TempDir data;
    LogCapture log;
    // Log texts with numbers depend on the culture: the stall warning is expected to say "1,0 s",
    // with a decimal comma.
    Culture::ScopedOverride culture{Culture::German()};
    // Shared between the fixture and the backend factory, so StoreVideos can still fill it after
    // the factory has been set.
    std::shared_ptr<ScriptedVideoBackend::Library> clips = std::make_shared<ScriptedVideoBackend::Library>();
    meta::CameraRig* rig = nullptr;
    VideoPlayer* player = nullptr;
    std::shared_ptr<Material> material;
    std::vector<SceneObject*> groupObjects;
    SchoolExperience* schule = nullptr;
    std::vector<int> started;
    std::vector<int> ended;
};

TEST_F(SchoolExperienceTest, PlaysTheNineVideosInOrderAndEndsFinishedWithoutLoadingAScene) {
    StoreAllVideos();
    const std::string scene = engine().ActiveScene().name;
    Build();
    // Each video's group is the only one shown from just before it plays.
    std::vector<int> visibleAtStart;
    // The lists from Build only record the order. This second listener looks at the scene at the
    // very moment of the event, when the group must already be visible.
    schule->VideoGestartet->AddListener([&](int i) {
        visibleAtStart.push_back(VisibleCount());
        EXPECT_TRUE(groupObjects[static_cast<std::size_t>(i)]->activeSelf()) << i;
    });
    // At its end a video stands paused on its last picture, not stopped.
    schule->VideoBeendet->AddListener([&](int i) {
        EXPECT_FALSE(player->isPlaying()) << i;
        EXPECT_TRUE(player->isPrepared()) << i;
        EXPECT_GT(player->time(), 1.9) << i;
        EXPECT_FALSE(groupObjects[static_cast<std::size_t>(i)]->activeSelf()) << i;
        EXPECT_EQ(Tint(), kBlack) << i;
    });
    // A single frame must be enough to clear the flag set in the constructor, turn the tint black
    // and hide the nine groups that the scene left active.
    Step(kExactFrame);
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_EQ(Tint(), kBlack);
    EXPECT_EQ(VisibleCount(), 0);

    ASSERT_TRUE(RunUntilWithin([&] { return Fertig(); }));
    const std::vector<int> alle{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(started, alle);
    EXPECT_EQ(ended, alle);
    // Nine ones: at each start exactly one group is visible, so the previous video's group was
    // hidden first.
    EXPECT_EQ(visibleAtStart, std::vector<int>(9, 1));
    EXPECT_TRUE(GameManager::Finished);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Schul-Erlebnis: Video 3 von 9 — Schülerin am Tank (" + Path(3) + ")"));
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Schul-Erlebnis: Kein VideoDownloader zugewiesen — es kann nur abgespielt werden, was "
                        "bereits auf der Brille liegt."));
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{});

    // Five seconds more show that the end is final: no scene change, no late fade to white, no
    // group coming back and no message.
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(engine().ActiveScene().name, scene);
    EXPECT_EQ(Tint(), kBlack);
    EXPECT_EQ(VisibleCount(), 0);
    EXPECT_EQ(PanelText(), std::nullopt);
}

TEST_F(SchoolExperienceTest, EachVideoFadesInFromBlackOverItsFadeTime) {
    StoreAllVideos();
    Build();
    ASSERT_TRUE(RunUntilWithin([&] { return !started.empty(); }));
    EXPECT_EQ(Tint(), kBlack);
    RunFor(0.75, kExactFrame);
    // The fade lasts 1.5 s, so after 0.75 s the tint is halfway between black and white. One frame
    // moves it by (1/64) / 1.5, about 0.01, so the tolerance of 0.02 forgives roughly two frames.
    EXPECT_NEAR(Tint().r, 0.5f, 0.02f);
    RunFor(0.75, kExactFrame);
    EXPECT_EQ(Tint(), kWhite);
}

TEST_F(SchoolExperienceTest, AFadeTimeOfZeroShowsThePictureInTheFrameAfterPlayingStarts) {
    StoreAllVideos();
    // With a fade time of zero there is no duration to divide the elapsed time by, so the sequence
    // must reach full white without a fraction.
    Build([](SchoolExperience& s) { s.ueberblendDauer = 0.0f; });
    ASSERT_TRUE(RunUntilWithin([&] { return !started.empty(); }));
    Step(kExactFrame);
    EXPECT_EQ(Tint(), kWhite);
    ASSERT_TRUE(RunUntilWithin([&] { return !ended.empty(); }));
    // The tint goes back to black by the end event even without a fade; otherwise the last picture
    // would stay visible between two videos.
    EXPECT_EQ(Tint(), kBlack);
    ASSERT_TRUE(RunUntilWithin([&] { return Fertig(); }));
}

TEST_F(SchoolExperienceTest, VideosWithoutAnEntryInTheGroupsShowNoGroupAndTheOthersShowTheirs) {
    StoreAllVideos();
    // Nine videos meet only three groups: indexes 3 to 8 lie past the end of the list, and the
    // sequence must play them without reading it there.
    Build({}, 3);
    // The entry is emptied after waking but before the first frame. That group is still active
    // after the step below, so the groups are hidden in the first frame and not on waking.
    schule->infoGruppen[1].Reset();
    std::vector<std::vector<bool>> atStart;
    schule->VideoGestartet->AddListener([&](int) {
        atStart.push_back(
            {groupObjects[0]->activeSelf(), groupObjects[1]->activeSelf(), groupObjects[2]->activeSelf()});
    });
    Step(kExactFrame);
    // An empty entry is left as the scene made it.
    EXPECT_TRUE(groupObjects[1]->activeSelf());
    // Hidden by hand, so that a true in the second place of atStart could only mean that the
    // sequence had shown a group it no longer refers to.
    groupObjects[1]->SetActive(false);
    ASSERT_TRUE(RunUntilWithin([&] { return Fertig(); }));
    ASSERT_EQ(atStart.size(), 9u);
    EXPECT_EQ(atStart[0], (std::vector<bool>{true, false, false}));
    EXPECT_EQ(atStart[1], (std::vector<bool>{false, false, false}));
    EXPECT_EQ(atStart[2], (std::vector<bool>{false, false, true}));
    EXPECT_EQ(atStart[8], (std::vector<bool>{false, false, false}));
}

// --- what stops the sequence before anything plays --------------------------------

struct EarlyFault {
    const char* name;
    std::function<void(SchoolExperienceTest&)> holding;
    std::function<void(SchoolExperience&)> setup;
    std::string tafel;
    /// The error naming the folder and the missing entries, if any.
    std::string missingInFolder;
};

class SchoolExperienceEarlyTest : public SchoolExperienceTest, public ::testing::WithParamInterface<EarlyFault> {};

TEST_P(SchoolExperienceEarlyTest, NothingPlaysAndThePanelSaysWhy) {
    const EarlyFault& row = GetParam();
    // The order matters: the files and the manifest must be in their final state before Build
    // wakes the sequence that checks them.
    row.holding(*this);
    Build(row.setup);
    RunFor(1.0, kExactFrame);
    EXPECT_EQ(PanelText(), row.tafel);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Schul-Erlebnis: " + row.tafel));
    if (!row.missingInFolder.empty()) {
        EXPECT_TRUE(log.Has(LogLevel::Error,
                            "Schul-Erlebnis: fehlende Videos in '" + Folder().string() + "': " + row.missingInFolder));
    }
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(log.Count(LogLevel::Info, "Schul-Erlebnis: Video "), 0);
    // Only the rows that remove the player or the material have a setup. There the sequence stops
    // before touching the tint, which stays white from Build; in the rows about files it has
    // already turned black when the missing videos are found.
    EXPECT_EQ(Tint(), row.setup ? kWhite : kBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchoolExperienceEarlyTest,
    ::testing::Values(
        EarlyFault{"OneMissing",
                   [](SchoolExperienceTest& t) {
                       t.StoreVideos({1, 2, 4, 5, 6, 7, 8, 9});
                   },
                   {},
                   "Es fehlen 1 von 9 Videos:\n3 (Schülerin am Tank)\nBitte die App mit WLAN-Verbindung neu "
                   "starten.",
                   "3 (Schülerin am Tank)"},
        EarlyFault{"ThreeMissingOneOnlyInTheManifest",
                   [](SchoolExperienceTest& t) {
                       t.StoreVideos({1, 2, 3, 4, 5, 6, 7, 8, 9});
                       // Two kinds of gap in one row: slot 9 keeps its entry but loses its file,
                       // while slots 1 and 2 keep their files but lose their entries. Each kind
                       // counts as missing, and the list is in slot order.
                       std::filesystem::remove(t.Folder() / SchoolExperienceTest::Name(9));
                       t.ChangeManifest(
                           [](LocalManifest& m) { m.entries.erase(m.entries.begin(), m.entries.begin() + 2); });
                   },
                   {},
                   "Es fehlen 3 von 9 Videos:\n1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 9 "
                   "(Tanz)\nBitte die App mit WLAN-Verbindung neu starten.",
                   "1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 9 (Tanz)"},
        EarlyFault{"NameOutsideTheFolder",
                   [](SchoolExperienceTest& t) {
                       t.StoreAllVideos();
                       // The file does exist, one folder above. Slot 5 must therefore be reported
                       // because its name leads out of the folder, not because nothing is found
                       // there.
                       test::TempDir::Write(t.Folder().parent_path() / "fremd.mp4", "video");
                       t.ChangeManifest([](LocalManifest& m) { m.Set(5, std::string(64, 'a'), "../fremd.mp4"); });
                   },
                   {},
                   "Es fehlen 1 von 9 Videos:\n5 (Brenold am Tank)\nBitte die App mit WLAN-Verbindung neu "
                   "starten.",
                   "5 (Brenold am Tank)"},
        EarlyFault{"WithoutManifest",
                   [](SchoolExperienceTest& t) {
                       t.StoreAllVideos();
                       // All nine files still lie there, but without the manifest none of them
                       // counts. The panel then has its own shorter text, while the log still
                       // names every slot.
                       std::filesystem::remove(t.Folder() / "manifest.local.json");
                   },
                   {},
                   "Für dieses Erlebnis liegt noch kein einziges Video auf der Brille.\nBitte die App mit "
                   "WLAN-Verbindung neu starten.",
                   "1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 3 (Schülerin am Tank), 4 (Im "
                   "Unterricht), 5 (Brenold am Tank), 6 (Am Sanddamm), 7 (Farm Pond), 8 (School Garden), 9 "
                   "(Tanz)"},
        EarlyFault{"WithoutVideoPlayer", [](SchoolExperienceTest& t) { t.StoreAllVideos(); },
                   [](SchoolExperience& s) { s.videoPlayer.Reset(); },
                   "Diese Szene ist nicht vollständig eingerichtet:\nEs fehlt der VideoPlayer oder das "
                   "Videomaterial.",
                   ""},
        EarlyFault{"WithoutVideoMaterial", [](SchoolExperienceTest& t) { t.StoreAllVideos(); },
                   [](SchoolExperience& s) { s.videoMaterial.reset(); },
                   "Diese Szene ist nicht vollständig eingerichtet:\nEs fehlt der VideoPlayer oder das "
                   "Videomaterial.",
                   ""}),
    [](const ::testing::TestParamInfo<EarlyFault>& info) { return std::string(info.param.name); });

TEST_F(SchoolExperienceTest, ThePanelStandsTwoMetresAheadAndAboveEyeHeightAndFollowsTheHead) {
    // No videos are stored, so the sequence stops with its message and the panel comes up without
    // any playing.
    Build();
    RunFor(0.5, kExactFrame);
    ASSERT_NE(Panel(), nullptr);
    const Vec3 front = Panel()->transform().position();
    EXPECT_NEAR(front.x, 0.0f, 1e-4f);
    // The eyes are at 1.6 and the panel hangs 0.35 higher, at 1.95.
    EXPECT_NEAR(front.y, 1.95f, 1e-4f);
    EXPECT_NEAR(front.z, 2.0f, 1e-4f);
    rig->CenterEyeAnchor()->SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::AngleAxis(90.0f, Vec3::Up()));
    Step(kExactFrame);
    const Vec3 rechts = Panel()->transform().position();
    // A turn of 90 degrees about the up axis points the view along +x, so the panel stands at 1 +
    // 2 = 3 in x and level with the head in z. One frame must be enough to follow.
    EXPECT_NEAR(rechts.x, 3.0f, 1e-4f);
    EXPECT_NEAR(rechts.z, 0.0f, 1e-4f);
    EXPECT_FALSE(GameManager::Finished);
}

TEST_F(SchoolExperienceTest, WithoutAFontTheMessageStillReachesTheLogAndNoBlankPanelStands) {
    // Both built-in fonts are unavailable until the end of the test, which leaves the panel
    // nothing to write with.
    Font::ScopedUnavailable withoutNew{std::string(Font::kLegacyRuntime)};
    Font::ScopedUnavailable withoutOld{std::string(Font::kArial)};
    Build();
    RunFor(0.5, kExactFrame);
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Meldungstafel konnte nicht aufgebaut werden: keine eingebaute Schrift verfügbar"));
    // The message must be logged independently of the panel, and once only, although the panel
    // could not be built.
    EXPECT_EQ(log.Count(LogLevel::Error, "Schul-Erlebnis: Für dieses Erlebnis liegt noch kein einziges Video"), 1);
    EXPECT_EQ(Panel(), nullptr);
}

// --- the player's waits --------------------------------------------------------------

constexpr const char* kSecondTry = "Schul-Erlebnis: Video 1 war nach 15 s nicht bereit — zweiter Versuch.";

TEST_F(SchoolExperienceTest, AVideoNotReadyAfterFifteenSecondsIsAskedOnceMoreAndPlaysWhenReadyThen) {
    // Slot 1 needs 25 s: longer than the first wait of 15 s, but ready within the second. The
    // other slots are ready without delay, so only one warning may appear in the whole run.
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 1 ? 25.0 : 0.0; });
    Build();
    // Brackets the limit: two frames before 15 s there must be no second attempt, four frames
    // later there must be one.
    RunFor(15.0 - 2 * kExactFrame, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kSecondTry), 0);
    RunFor(4 * kExactFrame, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kSecondTry), 1);
    // 25 s are reached about 10 s after the second attempt, so 11 s suffice only if that attempt
    // lets the running preparation go on. Starting again from zero would take until about 40 s.
    ASSERT_TRUE(RunUntilWithin([&] { return !started.empty(); }, 11.0));
    EXPECT_EQ(started, std::vector<int>{0});
    ASSERT_TRUE(RunUntilWithin([&] { return Fertig(); }));
    EXPECT_EQ(log.Count(LogLevel::Warning, kSecondTry), 1);
}

TEST_F(SchoolExperienceTest, AVideoStillNotReadyAfterTheSecondAttemptStopsTheSequence) {
    // 1000 s outlast both waits, so slot 2 never becomes ready, while slot 1 plays normally before
    // it.
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 2 ? 1000.0 : 0.0; });
    Build();
    ASSERT_TRUE(RunUntilWithin([&] { return PanelText().has_value(); }));
    EXPECT_EQ(*PanelText(),
              "Video 2 („Ilvane mit Schülerschar“) lässt sich nicht abspielen.\nDie Datei ist vermutlich "
              "unvollständig oder beschädigt.\nBitte die App mit WLAN-Verbindung neu starten.");
    EXPECT_EQ(log.Count(LogLevel::Warning, "Schul-Erlebnis: Video 2 war nach 15 s nicht bereit"), 1);
    EXPECT_EQ(started, std::vector<int>{0});
    // A minute more shows that the stop is final: neither another attempt nor a jump to video 3
    // follows.
    RunFor(60.0, kExactFrame);
    EXPECT_EQ(started, std::vector<int>{0});
    EXPECT_FALSE(GameManager::Finished);
}

TEST_F(SchoolExperienceTest, APlayerErrorWhilePreparingGoesStraightToThePanelWithItsText) {
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 1) {
            c.prepareSeconds = 0.5;
            c.openError = "Invalid data found when processing input";
        }
    });
    Build();
    RunFor(1.0, kExactFrame);
    EXPECT_EQ(PanelText(),
              "Video 1 („Am Tor mit Direktor“) lässt sich nicht abspielen.\nInvalid data found when processing "
              "input\nBitte die App mit WLAN-Verbindung neu starten.");
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Schul-Erlebnis: Fehler des VideoPlayers: Invalid data found when processing input"));
    // Long enough for both waits of 15 s to run out. No second attempt in that time shows that the
    // error ended the wait, instead of the wait merely not being over yet.
    RunFor(30.0, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, "zweiter Versuch"), 0);
    EXPECT_TRUE(started.empty());
}

TEST_F(SchoolExperienceTest, APlayerErrorWhilePlayingStopsTheSequenceAndHidesTheGroup) {
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 4) {
            // The clip fails halfway through its 2 s, after its start event. Index 3 is therefore
            // in started but must not be in ended, which holds only videos that were finished.
            c.failAtTime = 1.0;
            c.errorMessage = "Error while decoding stream #0:0";
        }
    });
    Build();
    ASSERT_TRUE(RunUntilWithin([&] { return PanelText().has_value(); }));
    EXPECT_EQ(*PanelText(),
              "Video 4 („Im Unterricht“) ist abgebrochen.\nError while decoding stream #0:0\nBitte die App neu "
              "starten.");
    EXPECT_FALSE(groupObjects[3]->activeSelf());
    EXPECT_EQ(ended, (std::vector<int>{0, 1, 2}));
    RunFor(30.0, kExactFrame);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_FALSE(Fertig());
}

TEST_F(SchoolExperienceTest, NoWaitRunsOutWhileTheGameClockStands) {
    StoreAllVideos([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 1 ? 1000.0 : 0.0; });
    Build();
    // One frame lets the wait begin before the clock is stopped; otherwise the test would only
    // show that nothing starts while the clock stands.
    Step(kExactFrame);
    engine().SetTimeScale(0.0f);
    // 60 s of frames are four times the limit, but with a time scale of zero they add no game
    // time. The 15 s after that, together with the first frame, are what brings the warning.
    RunFor(60.0, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kSecondTry), 0);
    engine().SetTimeScale(1.0f);
    RunFor(15.0, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kSecondTry), 1);
}

TEST_F(SchoolExperienceTest, TheStallWatchSkipsAStandingVideoAndCountsAfreshAfterAPause) {
    StoreAllVideos([](int, ScriptedVideoBackend::Clip& c) { c.length = 10.0; });
    Build();
    ASSERT_TRUE(RunUntilWithin([&] { return !started.empty(); }));
    RunFor(1.0, kExactFrame);
    // The decoder gets stuck: playback time stands.
    player->backend()->Pause();
    // The pause went to the backend directly, so the sequence sees a playing video whose time does
    // not advance. These 10 s stay below the limit of 15 s.
    RunFor(10.0, kExactFrame);
    engine().SetTimeScale(0.0f);
    RunFor(30.0, kExactFrame);
    engine().SetTimeScale(1.0f);
    // Had the 10 s from before the pause been kept, the limit would be passed after 5 s here. No
    // warning one frame short of 15 s shows that the count began again at zero; the four frames
    // after it carry it over the limit.
    RunFor(15.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, "steht seit"), 0);
    RunFor(4 * kExactFrame, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Schul-Erlebnis: Video 1 steht seit 15 s bei 1,0 s von 10,0 s — es wird weitergeschaltet."));
    // Then on as after a normal end.
    ASSERT_TRUE(RunUntilWithin([&] { return started.size() == 2; }));
    // The stalled video still gets its end event, so listeners see a start and an end just as for
    // a video played through.
    EXPECT_EQ(ended, std::vector<int>{0});
    EXPECT_EQ(PanelText(), std::nullopt);
}

TEST_F(SchoolExperienceTest, APlayerOnScaledTimeStandsWithTheHeadsetOffWithoutCountingAsAStall) {
    StoreAllVideos([](int, ScriptedVideoBackend::Clip& c) { c.length = 10.0; });
    Build();
    // Set before the first frame, so every video plays by game time. With a time scale of zero the
    // picture then stands although the player still reports playing, which looks the same as a
    // stall.
    player->timeReference = VideoTimeReference::InternalTime;
    ASSERT_TRUE(RunUntilWithin([&] { return !started.empty(); }));
    RunFor(2.0, kExactFrame);
    engine().SetTimeScale(0.0f);
    RunFor(60.0, kExactFrame);
    EXPECT_TRUE(player->isPlaying());
    // The position is still about 2 s after a minute of standing; 0.05 s allows for some three
    // frames.
    EXPECT_NEAR(player->time(), 2.0, 0.05);
    engine().SetTimeScale(1.0f);
    ASSERT_TRUE(RunUntilWithin([&] { return Fertig(); }));
    EXPECT_EQ(log.Count(LogLevel::Warning, "steht seit"), 0);
}

// --- the end of a video -----------------------------------------------------------------

struct VideoEnd {
    const char* name;
    double videoLength;
    double fps;
    double seekTime;
    bool atEnd;
};

// Needs only a player, not the school scene, because the function under test is static and takes
// the player as its argument.
class IstKurzVorSchlussTest : public test::EngineTest, public ::testing::WithParamInterface<VideoEnd> {};

TEST_P(IstKurzVorSchlussTest, JudgesByFramesAndByTime) {
    const VideoEnd& s = GetParam();
    auto clips = std::make_shared<ScriptedVideoBackend::Library>();
    clips->clips["/v.mp4"] = {.length = s.videoLength, .frameRate = s.fps};
    VideoPlayer& vp = engine().CreateObject("VideoPlayer").AddComponent<VideoPlayer>();
    vp.SetBackend(std::make_unique<ScriptedVideoBackend>(clips));
    vp.playOnAwake = false;
    vp.source = VideoSource::Url;
    vp.url = "file:///v.mp4";
    // An unprepared player is never near its end, whatever the row says.
    EXPECT_FALSE(SchoolExperience::IstKurzVorSchluss(vp));
    vp.Prepare();
    // Preparing needs a frame to complete, and only then can the position be set and judged.
    Step();
    ASSERT_TRUE(vp.isPrepared());
    vp.SetTime(s.seekTime);
    EXPECT_EQ(SchoolExperience::IstKurzVorSchluss(vp), s.atEnd)
        << s.videoLength << " s at " << s.fps << " fps, time " << s.seekTime;
}

// The rows lie just either side of each limit. At 25 fps, 9.91 s is frame 247 and 9.921 s is frame
// 248, while the rule by time would begin only at 9.94 s. With two frames in all, the frame rule
// would already hold at frame 0, so time decides: 0.08 - 0.06 = 0.02 s. Without a frame rate the
// limit is 10 - 0.0495 = 9.9505 s.
INSTANTIATE_TEST_SUITE_P(Cases, IstKurzVorSchlussTest,
                         ::testing::Values(
                             // 25 fps, 250 frames: from frame 248 (9.92 s) on, earlier than by time.
                             VideoEnd{"BeforeTheLastTwoFrames", 10.0, 25.0, 9.91, false},
                             VideoEnd{"AtTheLastTwoFrames", 10.0, 25.0, 9.921, true},
                             // Two frames only: by time, 1.5 frames = 0.06 s before the end.
                             VideoEnd{"TwoFramesBeforeTheirTime", 0.08, 25.0, 0.019, false},
                             VideoEnd{"TwoFramesAtTheirTime", 0.08, 25.0, 0.021, true},
                             // No frame rate: 0.0495 s before the end.
                             VideoEnd{"NoFrameRateBeforeTheTime", 10.0, 0.0, 9.9500, false},
                             VideoEnd{"NoFrameRateAtTheTime", 10.0, 0.0, 9.9510, true},
                             VideoEnd{"NoFrameRateAtTheStart", 10.0, 0.0, 0.0, false}),
                         test::RowName{});

}  // namespace
}  // namespace obl
