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
constexpr double kFrame = 1.0 / 64.0;
constexpr const char* kTint = "_Tint";
constexpr Color kSchwarz{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kWeiss{1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kAlleGespielt = "Schul-Erlebnis: alle Videos gespielt.";

class SchoolExperienceTest : public test::EngineTest {
public:
    SchoolExperienceTest() {
        engine().persistentDataPath = data.str();
        VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(clips));
        // Left over from an earlier experience: the sequence must clear it.
        GameManager::Finished = true;
    }
    ~SchoolExperienceTest() override { VideoPlayer::SetDefaultBackendFactory({}); }

    std::filesystem::path Ordner() const { return data / "Videos" / "schule"; }
    std::string Pfad(int slot) const { return (Ordner() / Name(slot)).string(); }
    static std::string Name(int slot) { return "schule-0" + std::to_string(slot) + ".mp4"; }

    /// Lays the videos of `slots` down with their manifest entries, each a
    /// scripted clip of 2 s unless `clip` says otherwise.
    void LegeAb(const std::vector<int>& slots, const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LocalManifest m;
        for (int slot : slots) {
            test::TempDir::Write(Ordner() / Name(slot), "video");
            m.Set(slot, std::string(64, 'a'), Name(slot));
            ScriptedVideoBackend::Clip c{.length = 2.0};
            if (clip) {
                clip(slot, c);
            }
            clips->clips[Pfad(slot)] = c;
        }
        ASSERT_EQ(test::Failure(m.Save((Ordner() / "manifest.local.json").string())), std::nullopt);
    }
    void LegeAlleAb(const std::function<void(int, ScriptedVideoBackend::Clip&)>& clip = {}) {
        LegeAb({1, 2, 3, 4, 5, 6, 7, 8, 9}, clip);
    }
    /// Changes the local manifest on the device.
    void AendereManifest(const std::function<void(LocalManifest&)>& aendern) {
        const std::string pfad = (Ordner() / "manifest.local.json").string();
        LocalManifest m = LocalManifest::Load(pfad);
        aendern(m);
        ASSERT_EQ(test::Failure(m.Save(pfad)), std::nullopt);
    }

    /// The school scene's parts; `einrichten` may change the sequence's
    /// settings before it wakes.
    void Baue(const std::function<void(SchoolExperience&)>& einrichten = {}, int gruppen = 9) {
        Engine::AwakeBatch batch(engine());
        rig = &engine().CreateObject("KameraRig").AddComponent<meta::CameraRig>();
        rig->CreateAnchors().SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        player = &engine().CreateObject("VideoPlayer").AddComponent<VideoPlayer>();
        material = std::make_shared<Material>(nullptr);
        material->SetColor(kTint, kWeiss);
        for (int i = 0; i < gruppen; ++i) {
            gruppenObjekte.push_back(&engine().CreateObject("InfoGruppe " + std::to_string(i + 1)));
        }
        schule = &engine().CreateObject("SchoolExperience").AddComponent<SchoolExperience>();
        schule->videoPlayer = player;
        schule->videoMaterial = material;
        schule->cameraRig = rig;
        for (SceneObject* g : gruppenObjekte) {
            schule->infoGruppen.emplace_back(g);
        }
        schule->VideoGestartet.emplace();
        schule->VideoGestartet->AddListener([this](int i) { gestartet.push_back(i); });
        schule->VideoBeendet.emplace();
        schule->VideoBeendet->AddListener([this](int i) { beendet.push_back(i); });
        if (einrichten) {
            einrichten(*schule);
        }
    }

    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }
    bool LaufeBis(const std::function<bool()>& bedingung, double hoechstens = 600.0) {
        return RunUntil(bedingung, static_cast<int>(hoechstens / kFrame), kFrame);
    }
    bool Fertig() const { return log.Has(LogLevel::Info, kAlleGespielt); }

    /// The panel's object and text, or nothing while there is no panel.
    SceneObject* Tafel() { return engine().FindObject("SchulErlebnis_Meldung"); }
    std::optional<std::string> Tafeltext() {
        SceneObject* tafel = Tafel();
        const Text* text = tafel ? tafel->GetComponentInChildren<Text>() : nullptr;
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    Color Tint() const { return material->GetColor(kTint); }
    int Sichtbare() const {
        int n = 0;
        for (SceneObject* g : gruppenObjekte) {
            n += g->activeSelf() ? 1 : 0;
        }
        return n;
    }

    test::TempDir data;
    LogCapture log;
    Culture::ScopedOverride kultur{Culture::German()};
    std::shared_ptr<ScriptedVideoBackend::Library> clips = std::make_shared<ScriptedVideoBackend::Library>();
    meta::CameraRig* rig = nullptr;
    VideoPlayer* player = nullptr;
    std::shared_ptr<Material> material;
    std::vector<SceneObject*> gruppenObjekte;
    SchoolExperience* schule = nullptr;
    std::vector<int> gestartet;
    std::vector<int> beendet;
};

TEST_F(SchoolExperienceTest, PlaysTheNineVideosInOrderAndEndsFinishedWithoutLoadingAScene) {
    LegeAlleAb();
    const std::string szene = engine().ActiveScene().name;
    Baue();
    // Each video's group is the only one shown from just before it plays.
    std::vector<int> sichtbarBeimStart;
    schule->VideoGestartet->AddListener([&](int i) {
        sichtbarBeimStart.push_back(Sichtbare());
        EXPECT_TRUE(gruppenObjekte[static_cast<std::size_t>(i)]->activeSelf()) << i;
    });
    // At its end a video stands paused on its last picture, not stopped.
    schule->VideoBeendet->AddListener([&](int i) {
        EXPECT_FALSE(player->isPlaying()) << i;
        EXPECT_TRUE(player->isPrepared()) << i;
        EXPECT_GT(player->time(), 1.9) << i;
        EXPECT_FALSE(gruppenObjekte[static_cast<std::size_t>(i)]->activeSelf()) << i;
        EXPECT_EQ(Tint(), kSchwarz) << i;
    });
    Step(kFrame);
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_EQ(Tint(), kSchwarz);
    EXPECT_EQ(Sichtbare(), 0);

    ASSERT_TRUE(LaufeBis([&] { return Fertig(); }));
    const std::vector<int> alle{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(gestartet, alle);
    EXPECT_EQ(beendet, alle);
    EXPECT_EQ(sichtbarBeimStart, std::vector<int>(9, 1));
    EXPECT_TRUE(GameManager::Finished);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Schul-Erlebnis: Video 3 von 9 — Schülerin am Tank (" + Pfad(3) + ")"));
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Schul-Erlebnis: Kein VideoDownloader zugewiesen — es kann nur abgespielt werden, was "
                        "bereits auf der Brille liegt."));
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{});

    Laufen(5.0);
    EXPECT_EQ(engine().ActiveScene().name, szene);
    EXPECT_EQ(Tint(), kSchwarz);
    EXPECT_EQ(Sichtbare(), 0);
    EXPECT_EQ(Tafeltext(), std::nullopt);
}

TEST_F(SchoolExperienceTest, EachVideoFadesInFromBlackOverItsFadeTime) {
    LegeAlleAb();
    Baue();
    ASSERT_TRUE(LaufeBis([&] { return !gestartet.empty(); }));
    EXPECT_EQ(Tint(), kSchwarz);
    Laufen(0.75);
    EXPECT_NEAR(Tint().r, 0.5f, 0.02f);
    Laufen(0.75);
    EXPECT_EQ(Tint(), kWeiss);
}

TEST_F(SchoolExperienceTest, AFadeTimeOfZeroShowsThePictureInTheFrameAfterPlayingStarts) {
    LegeAlleAb();
    Baue([](SchoolExperience& s) { s.ueberblendDauer = 0.0f; });
    ASSERT_TRUE(LaufeBis([&] { return !gestartet.empty(); }));
    Step(kFrame);
    EXPECT_EQ(Tint(), kWeiss);
    ASSERT_TRUE(LaufeBis([&] { return !beendet.empty(); }));
    EXPECT_EQ(Tint(), kSchwarz);
    ASSERT_TRUE(LaufeBis([&] { return Fertig(); }));
}

TEST_F(SchoolExperienceTest, VideosWithoutAnEntryInTheGroupsShowNoGroupAndTheOthersShowTheirs) {
    LegeAlleAb();
    Baue({}, 3);
    schule->infoGruppen[1].Reset();
    std::vector<std::vector<bool>> beimStart;
    schule->VideoGestartet->AddListener([&](int) {
        beimStart.push_back(
            {gruppenObjekte[0]->activeSelf(), gruppenObjekte[1]->activeSelf(), gruppenObjekte[2]->activeSelf()});
    });
    Step(kFrame);
    // An empty entry is left as the scene made it.
    EXPECT_TRUE(gruppenObjekte[1]->activeSelf());
    gruppenObjekte[1]->SetActive(false);
    ASSERT_TRUE(LaufeBis([&] { return Fertig(); }));
    ASSERT_EQ(beimStart.size(), 9u);
    EXPECT_EQ(beimStart[0], (std::vector<bool>{true, false, false}));
    EXPECT_EQ(beimStart[1], (std::vector<bool>{false, false, false}));
    EXPECT_EQ(beimStart[2], (std::vector<bool>{false, false, true}));
    EXPECT_EQ(beimStart[8], (std::vector<bool>{false, false, false}));
}

// --- what stops the sequence before anything plays --------------------------------

struct Vorabfehler {
    const char* name;
    std::function<void(SchoolExperienceTest&)> bestand;
    std::function<void(SchoolExperience&)> einrichten;
    std::string tafel;
    /// The error naming the folder and the missing entries, if any.
    std::string fehlendeInOrdner;
};

class SchoolExperienceVorabTest : public SchoolExperienceTest, public ::testing::WithParamInterface<Vorabfehler> {};

TEST_P(SchoolExperienceVorabTest, NothingPlaysAndThePanelSaysWhy) {
    const Vorabfehler& fall = GetParam();
    fall.bestand(*this);
    Baue(fall.einrichten);
    Laufen(1.0);
    EXPECT_EQ(Tafeltext(), fall.tafel);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Schul-Erlebnis: " + fall.tafel));
    if (!fall.fehlendeInOrdner.empty()) {
        EXPECT_TRUE(log.Has(LogLevel::Error, "Schul-Erlebnis: fehlende Videos in '" + Ordner().string() +
                                                 "': " + fall.fehlendeInOrdner));
    }
    EXPECT_TRUE(gestartet.empty());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(log.Count(LogLevel::Info, "Schul-Erlebnis: Video "), 0);
    EXPECT_EQ(Tint(), fall.einrichten ? kWeiss : kSchwarz);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SchoolExperienceVorabTest,
    ::testing::Values(
        Vorabfehler{"EinesFehlt",
                    [](SchoolExperienceTest& t) {
                        t.LegeAb({1, 2, 4, 5, 6, 7, 8, 9});
                    },
                    {},
                    "Es fehlen 1 von 9 Videos:\n3 (Schülerin am Tank)\nBitte die App mit WLAN-Verbindung neu "
                    "starten.",
                    "3 (Schülerin am Tank)"},
        Vorabfehler{"DreiFehlenEinesNurImManifest",
                    [](SchoolExperienceTest& t) {
                        t.LegeAb({1, 2, 3, 4, 5, 6, 7, 8, 9});
                        std::filesystem::remove(t.Ordner() / SchoolExperienceTest::Name(9));
                        t.AendereManifest(
                            [](LocalManifest& m) { m.entries.erase(m.entries.begin(), m.entries.begin() + 2); });
                    },
                    {},
                    "Es fehlen 3 von 9 Videos:\n1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 9 "
                    "(Tanz)\nBitte die App mit WLAN-Verbindung neu starten.",
                    "1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 9 (Tanz)"},
        Vorabfehler{"NameAusserhalbDesOrdners",
                    [](SchoolExperienceTest& t) {
                        t.LegeAlleAb();
                        test::TempDir::Write(t.Ordner().parent_path() / "fremd.mp4", "video");
                        t.AendereManifest([](LocalManifest& m) { m.Set(5, std::string(64, 'a'), "../fremd.mp4"); });
                    },
                    {},
                    "Es fehlen 1 von 9 Videos:\n5 (Brenold am Tank)\nBitte die App mit WLAN-Verbindung neu "
                    "starten.",
                    "5 (Brenold am Tank)"},
        Vorabfehler{"OhneManifest",
                    [](SchoolExperienceTest& t) {
                        t.LegeAlleAb();
                        std::filesystem::remove(t.Ordner() / "manifest.local.json");
                    },
                    {},
                    "Für dieses Erlebnis liegt noch kein einziges Video auf der Brille.\nBitte die App mit "
                    "WLAN-Verbindung neu starten.",
                    "1 (Am Tor mit Direktor), 2 (Ilvane mit Schülerschar), 3 (Schülerin am Tank), 4 (Im "
                    "Unterricht), 5 (Brenold am Tank), 6 (Am Sanddamm), 7 (Farm Pond), 8 (School Garden), 9 "
                    "(Tanz)"},
        Vorabfehler{"OhneVideoPlayer", [](SchoolExperienceTest& t) { t.LegeAlleAb(); },
                    [](SchoolExperience& s) { s.videoPlayer.Reset(); },
                    "Diese Szene ist nicht vollständig eingerichtet:\nEs fehlt der VideoPlayer oder das "
                    "Videomaterial.",
                    ""},
        Vorabfehler{"OhneVideomaterial", [](SchoolExperienceTest& t) { t.LegeAlleAb(); },
                    [](SchoolExperience& s) { s.videoMaterial.reset(); },
                    "Diese Szene ist nicht vollständig eingerichtet:\nEs fehlt der VideoPlayer oder das "
                    "Videomaterial.",
                    ""}),
    [](const ::testing::TestParamInfo<Vorabfehler>& info) { return std::string(info.param.name); });

TEST_F(SchoolExperienceTest, ThePanelStandsTwoMetresAheadAndAboveEyeHeightAndFollowsTheHead) {
    Baue();
    Laufen(0.5);
    ASSERT_NE(Tafel(), nullptr);
    const Vec3 vorne = Tafel()->transform().position();
    EXPECT_NEAR(vorne.x, 0.0f, 1e-4f);
    EXPECT_NEAR(vorne.y, 1.95f, 1e-4f);
    EXPECT_NEAR(vorne.z, 2.0f, 1e-4f);
    rig->CenterEyeAnchor()->SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::AngleAxis(90.0f, Vec3::Up()));
    Step(kFrame);
    const Vec3 rechts = Tafel()->transform().position();
    EXPECT_NEAR(rechts.x, 3.0f, 1e-4f);
    EXPECT_NEAR(rechts.z, 0.0f, 1e-4f);
    EXPECT_FALSE(GameManager::Finished);
}

TEST_F(SchoolExperienceTest, WithoutAFontTheMessageStillReachesTheLogAndNoBlankPanelStands) {
    Font::ScopedUnavailable ohneNeue{std::string(Font::kLegacyRuntime)};
    Font::ScopedUnavailable ohneAlte{std::string(Font::kArial)};
    Baue();
    Laufen(0.5);
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Meldungstafel konnte nicht aufgebaut werden: keine eingebaute Schrift verfügbar"));
    EXPECT_EQ(log.Count(LogLevel::Error, "Schul-Erlebnis: Für dieses Erlebnis liegt noch kein einziges Video"), 1);
    EXPECT_EQ(Tafel(), nullptr);
}

// --- the player's waits --------------------------------------------------------------

constexpr const char* kZweiterVersuch = "Schul-Erlebnis: Video 1 war nach 15 s nicht bereit — zweiter Versuch.";

TEST_F(SchoolExperienceTest, AVideoNotReadyAfterFifteenSecondsIsAskedOnceMoreAndPlaysWhenReadyThen) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 1 ? 25.0 : 0.0; });
    Baue();
    Laufen(15.0 - 2 * kFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kZweiterVersuch), 0);
    Laufen(4 * kFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, kZweiterVersuch), 1);
    ASSERT_TRUE(LaufeBis([&] { return !gestartet.empty(); }, 11.0));
    EXPECT_EQ(gestartet, std::vector<int>{0});
    ASSERT_TRUE(LaufeBis([&] { return Fertig(); }));
    EXPECT_EQ(log.Count(LogLevel::Warning, kZweiterVersuch), 1);
}

TEST_F(SchoolExperienceTest, AVideoStillNotReadyAfterTheSecondAttemptStopsTheSequence) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 2 ? 1000.0 : 0.0; });
    Baue();
    ASSERT_TRUE(LaufeBis([&] { return Tafeltext().has_value(); }));
    EXPECT_EQ(*Tafeltext(),
              "Video 2 („Ilvane mit Schülerschar“) lässt sich nicht abspielen.\nDie Datei ist vermutlich "
              "unvollständig oder beschädigt.\nBitte die App mit WLAN-Verbindung neu starten.");
    EXPECT_EQ(log.Count(LogLevel::Warning, "Schul-Erlebnis: Video 2 war nach 15 s nicht bereit"), 1);
    EXPECT_EQ(gestartet, std::vector<int>{0});
    Laufen(60.0);
    EXPECT_EQ(gestartet, std::vector<int>{0});
    EXPECT_FALSE(GameManager::Finished);
}

TEST_F(SchoolExperienceTest, APlayerErrorWhilePreparingGoesStraightToThePanelWithItsText) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 1) {
            c.prepareSeconds = 0.5;
            c.openError = "Invalid data found when processing input";
        }
    });
    Baue();
    Laufen(1.0);
    EXPECT_EQ(Tafeltext(),
              "Video 1 („Am Tor mit Direktor“) lässt sich nicht abspielen.\nInvalid data found when processing "
              "input\nBitte die App mit WLAN-Verbindung neu starten.");
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Schul-Erlebnis: Fehler des VideoPlayers: Invalid data found when processing input"));
    Laufen(30.0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "zweiter Versuch"), 0);
    EXPECT_TRUE(gestartet.empty());
}

TEST_F(SchoolExperienceTest, APlayerErrorWhilePlayingStopsTheSequenceAndHidesTheGroup) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) {
        if (slot == 4) {
            c.failAtTime = 1.0;
            c.errorMessage = "Error while decoding stream #0:0";
        }
    });
    Baue();
    ASSERT_TRUE(LaufeBis([&] { return Tafeltext().has_value(); }));
    EXPECT_EQ(*Tafeltext(),
              "Video 4 („Im Unterricht“) ist abgebrochen.\nError while decoding stream #0:0\nBitte die App neu "
              "starten.");
    EXPECT_FALSE(gruppenObjekte[3]->activeSelf());
    EXPECT_EQ(beendet, (std::vector<int>{0, 1, 2}));
    Laufen(30.0);
    EXPECT_EQ(gestartet, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(GameManager::Finished);
    EXPECT_FALSE(Fertig());
}

TEST_F(SchoolExperienceTest, NoWaitRunsOutWhileTheGameClockStands) {
    LegeAlleAb([](int slot, ScriptedVideoBackend::Clip& c) { c.prepareSeconds = slot == 1 ? 1000.0 : 0.0; });
    Baue();
    Step(kFrame);
    engine().SetTimeScale(0.0f);
    Laufen(60.0);
    EXPECT_EQ(log.Count(LogLevel::Warning, kZweiterVersuch), 0);
    engine().SetTimeScale(1.0f);
    Laufen(15.0);
    EXPECT_EQ(log.Count(LogLevel::Warning, kZweiterVersuch), 1);
}

TEST_F(SchoolExperienceTest, TheStallWatchSkipsAStandingVideoAndCountsAfreshAfterAPause) {
    LegeAlleAb([](int, ScriptedVideoBackend::Clip& c) { c.length = 10.0; });
    Baue();
    ASSERT_TRUE(LaufeBis([&] { return !gestartet.empty(); }));
    Laufen(1.0);
    // The decoder gets stuck: playback time stands.
    player->backend()->Pause();
    Laufen(10.0);
    engine().SetTimeScale(0.0f);
    Laufen(30.0);
    engine().SetTimeScale(1.0f);
    Laufen(15.0 - kFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, "steht seit"), 0);
    Laufen(4 * kFrame);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Schul-Erlebnis: Video 1 steht seit 15 s bei 1,0 s von 10,0 s — es wird weitergeschaltet."));
    // Then on as after a normal end.
    ASSERT_TRUE(LaufeBis([&] { return gestartet.size() == 2; }));
    EXPECT_EQ(beendet, std::vector<int>{0});
    EXPECT_EQ(Tafeltext(), std::nullopt);
}

TEST_F(SchoolExperienceTest, APlayerOnScaledTimeStandsWithTheHeadsetOffWithoutCountingAsAStall) {
    LegeAlleAb([](int, ScriptedVideoBackend::Clip& c) { c.length = 10.0; });
    Baue();
    player->timeReference = VideoTimeReference::InternalTime;
    ASSERT_TRUE(LaufeBis([&] { return !gestartet.empty(); }));
    Laufen(2.0);
    engine().SetTimeScale(0.0f);
    Laufen(60.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->time(), 2.0, 0.05);
    engine().SetTimeScale(1.0f);
    ASSERT_TRUE(LaufeBis([&] { return Fertig(); }));
    EXPECT_EQ(log.Count(LogLevel::Warning, "steht seit"), 0);
}

// --- the end of a video -----------------------------------------------------------------

struct Schluss {
    const char* name;
    double laenge;
    double bildrate;
    double zeit;
    bool amEnde;
};

class IstKurzVorSchlussTest : public test::EngineTest, public ::testing::WithParamInterface<Schluss> {};

TEST_P(IstKurzVorSchlussTest, JudgesByFramesAndByTime) {
    const Schluss& s = GetParam();
    auto clips = std::make_shared<ScriptedVideoBackend::Library>();
    clips->clips["/v.mp4"] = {.length = s.laenge, .frameRate = s.bildrate};
    VideoPlayer& vp = engine().CreateObject("VideoPlayer").AddComponent<VideoPlayer>();
    vp.SetBackend(std::make_unique<ScriptedVideoBackend>(clips));
    vp.playOnAwake = false;
    vp.source = VideoSource::Url;
    vp.url = "file:///v.mp4";
    EXPECT_FALSE(SchoolExperience::IstKurzVorSchluss(vp));
    vp.Prepare();
    Step();
    ASSERT_TRUE(vp.isPrepared());
    vp.SetTime(s.zeit);
    EXPECT_EQ(SchoolExperience::IstKurzVorSchluss(vp), s.amEnde)
        << s.laenge << " s at " << s.bildrate << " fps, time " << s.zeit;
}

INSTANTIATE_TEST_SUITE_P(Faelle, IstKurzVorSchlussTest,
                         ::testing::Values(
                             // 25 fps, 250 frames: from frame 248 (9.92 s) on, earlier than by time.
                             Schluss{"BeforeTheLastTwoFrames", 10.0, 25.0, 9.91, false},
                             Schluss{"AtTheLastTwoFrames", 10.0, 25.0, 9.921, true},
                             // Two frames only: by time, 1.5 frames = 0.06 s before the end.
                             Schluss{"TwoFramesBeforeTheirTime", 0.08, 25.0, 0.019, false},
                             Schluss{"TwoFramesAtTheirTime", 0.08, 25.0, 0.021, true},
                             // No frame rate: 0.0495 s before the end.
                             Schluss{"NoFrameRateBeforeTheTime", 10.0, 0.0, 9.9500, false},
                             Schluss{"NoFrameRateAtTheTime", 10.0, 0.0, 9.9510, true},
                             Schluss{"NoFrameRateAtTheStart", 10.0, 0.0, 0.0, false}),
                         test::RowName{});

}  // namespace
}  // namespace obl
