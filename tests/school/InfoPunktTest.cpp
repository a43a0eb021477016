/*
 * Drives a single info point through its cycle of dwell, open panel, grace time and fade, and
 * checks its state at exact frames. A test puts a hit surface into hover and runs frames; the
 * point adds up the aimed time in _verweilt, shows it as the ring's fill, and at 1.5 s sets
 * _offen, which activates the panel and fades it in. With the aim gone, it closes after 4 s and
 * fades out over 0.35 s. Further tests cover the shared list Alle(), hidden groups, a stopped time
 * scale and points with parts missing.
 */
#include "school/InfoPunkt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using meta::InteractableState;

// Frames of 1/64 s add up exactly in float, so "after 1.5 s" means exactly that.
using test::kExactFrame;

/// An info point built as a scene does: the marker's ray target on the point
/// itself, the panel below it with its group opacity, hit surfaces and texts.
struct InfoPunktParts {
    // The panel is created as a child of the point's object, so objekt has to be initialised
    // first; the order of the member declarations below ensures that.
    explicit InfoPunktParts(Engine& e, const std::string& name, SceneObject* group = nullptr)
        : objekt(e.CreateObject(name, group)), tafel(e.CreateObject("Tafel " + name, &objekt)) {
        // Spans the whole constructor, so the point starts with its fields already filled in: its
        // texts are expected in their Text fields before any frame has run.
        Engine::AwakeBatch batch(e);
        marker = &objekt.AddComponent<meta::RayInteractable>();
        xriMarker = &objekt.AddComponent<xr::HoverTarget>();
        ring = &objekt.AddComponent<Image>();
        fade = &tafel.AddComponent<CanvasGroup>();
        panelRay = &tafel.AddComponent<meta::RayInteractable>();
        xriPanel = &tafel.AddComponent<xr::HoverTarget>();
        ueberschrift = &e.CreateObject("Ueberschrift", &tafel).AddComponent<Text>();
        beschreibung = &e.CreateObject("Beschreibung", &tafel).AddComponent<Text>();
        point = &objekt.AddComponent<InfoPunkt>();
        point->ueberschrift = "Das Schultor";
        point->beschreibung = "Hier beginnt der Schultag.";
        point->markeTreffer = marker;
        point->xriMarkeTreffer = xriMarker;
        point->tafelTreffer = panelRay;
        point->xriTafelTreffer = xriPanel;
        point->ringFortschritt = ring;
        point->tafel = tafel;
        point->tafelBlende = fade;
        point->ueberschriftFeld = ueberschrift;
        point->beschreibungFeld = beschreibung;
    }

    // Keep objekt ahead of tafel: members are initialised in the order of declaration, and tafel
    // takes objekt as its parent.
    SceneObject& objekt;
    SceneObject& tafel;
    meta::RayInteractable* marker = nullptr;
    xr::HoverTarget* xriMarker = nullptr;
    Image* ring = nullptr;
    CanvasGroup* fade = nullptr;
    meta::RayInteractable* panelRay = nullptr;
    xr::HoverTarget* xriPanel = nullptr;
    Text* ueberschrift = nullptr;
    Text* beschreibung = nullptr;
    InfoPunkt* point = nullptr;
};

// Sets the state directly instead of casting a ray, so a surface stays aimed at until a test
// switches it off again.
void Ray(meta::RayInteractable* destination, bool an) {
    destination->SetState(an ? InteractableState::Hover : InteractableState::Normal);
}

bool InAlle(const InfoPunkt* p) {
    const auto& alle = InfoPunkt::Alle();
    return std::find(alle.begin(), alle.end(), p) != alle.end();
}

class InfoPunktTest : public test::EngineTest {
protected:
    // Expects a closed point with an empty ring and running time: 1.5 s are 96 frames, and the
    // last one opens it. The ray is taken away without a further frame, so the grace time begins
    // with the next frame the test runs. A failed ASSERT here leaves this helper but not the
    // calling test.
    void Open() {
        Ray(a.marker, true);
        RunFor(1.5, kExactFrame);
        Ray(a.marker, false);
        ASSERT_TRUE(a.point->_offen);
    }
    // Closed here means that the fade-out is over as well: a panel that has just shut but is still
    // fading fails on its opacity and its active object.
    void ExpectClosed(const char* when) {
        EXPECT_FALSE(a.point->_offen) << when;
        EXPECT_EQ(a.ring->fillAmount, 0.0f) << when;
        EXPECT_EQ(a.fade->alpha, 0.0f) << when;
        EXPECT_FALSE(a.tafel.activeSelf()) << when;
    }

    // The order of these three matters: the log must listen before the point is built to catch
    // errors from its creation, and the group must exist to become its parent.
    LogCapture log;
    SceneObject& group = engine().CreateObject("InfoGruppe 1");
    InfoPunktParts a{engine(), "InfoPunkt 1-1", &group};
};

TEST_F(InfoPunktTest, StartsClosedWithItsTextsInTheirFields) {
    ExpectClosed("at creation");
    EXPECT_EQ(a.ueberschrift->text, "Das Schultor");
    EXPECT_EQ(a.beschreibung->text, "Hier beginnt der Schultag.");
    EXPECT_TRUE(InAlle(a.point));
    EXPECT_FALSE(a.point->WurdeAusgewaehlt());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(InfoPunktTest, AimingForTheDwellOpensThePanelWhichThenFadesInLinearly) {
    Ray(a.marker, true);
    // One frame short of the dwell: 95 of 96 frames, so the ring stands at 95/96 and nothing has
    // opened.
    RunFor(1.5 - kExactFrame, kExactFrame);
    EXPECT_FALSE(a.point->_offen);
    EXPECT_FLOAT_EQ(a.ring->fillAmount, 95.0f / 96.0f);
    EXPECT_FALSE(a.tafel.activeSelf());

    RunFor(kExactFrame, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    EXPECT_TRUE(a.point->WurdeAusgewaehlt());
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    EXPECT_TRUE(a.tafel.activeSelf());
    // The frame that opens the panel already counts as the first of the fade.
    EXPECT_NEAR(a.fade->alpha, (1.0 / 64.0) / 0.35, 1e-5);

    // The fade lasts 22.4 frames, so its 23rd frame is the first to reach full opacity, where the
    // value must stop at exactly 1.
    RunFor(0.35 - 2 * kExactFrame, kExactFrame);
    EXPECT_LT(a.fade->alpha, 1.0f);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(a.fade->alpha, 1.0f);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
}

TEST_F(InfoPunktTest, LookingAwayDrainsTheRingAtTwiceTheSpeed) {
    Ray(a.marker, true);
    RunFor(1.0, kExactFrame);
    Ray(a.marker, false);
    RunFor(0.25, kExactFrame);
    // One second gained less 0.25 s at double speed leaves 0.5 s. The dwell resumes from there, so
    // one more second of aiming opens the panel.
    EXPECT_FLOAT_EQ(a.point->_verweilt, 0.5f);
    EXPECT_FLOAT_EQ(a.ring->fillAmount, 0.5f / 1.5f);
    Ray(a.marker, true);
    RunFor(1.0 - kExactFrame, kExactFrame);
    EXPECT_FALSE(a.point->_offen);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
}

TEST_F(InfoPunktTest, TheXrPointerOnTheMarkerOpensItToo) {
    a.xriMarker->BeginHover(7);
    RunFor(1.5, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
}

TEST_F(InfoPunktTest, LookingElsewhereClosesThePanelAfterTheGraceTimeAndEmptiesTheRing) {
    Open();
    // The grace time is 256 frames; after 255 the ring is still full. On closing it drops to zero
    // at once instead of draining, so reopening takes the whole dwell again.
    RunFor(4.0 - kExactFrame, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_FALSE(a.point->_offen);
    EXPECT_EQ(a.ring->fillAmount, 0.0f);
    EXPECT_EQ(a.point->_verweilt, 0.0f);
    // Then it fades out and its object goes inactive.
    EXPECT_TRUE(a.tafel.activeSelf());
    RunFor(0.35 + kExactFrame, kExactFrame);
    ExpectClosed("after the fade-out");
    EXPECT_TRUE(a.point->WurdeAusgewaehlt());
}

// What keeps an open panel open, and restarts the grace time when the aim
// comes back to it.
enum class Holder { Marker, Panel, XriPanel, XriMarker };

class InfoPunktFollowTest : public InfoPunktTest, public ::testing::WithParamInterface<Holder> {
protected:
    void Hold(bool an) {
        switch (GetParam()) {
            case Holder::Marker:
                Ray(a.marker, an);
                break;
            case Holder::Panel:
                Ray(a.panelRay, an);
                break;
            case Holder::XriPanel:
                // EndHover gets the same number as BeginHover, so it ends the hover that was begun
                // here.
                an ? a.xriPanel->BeginHover(3) : a.xriPanel->EndHover(3);
                break;
            case Holder::XriMarker:
                an ? a.xriMarker->BeginHover(3) : a.xriMarker->EndHover(3);
                break;
        }
    }
};

TEST_P(InfoPunktFollowTest, ReadingKeepsThePanelOpenAndLookingBackRestartsTheGraceTime) {
    Open();
    // Three of the four seconds are used up before the aim returns. The panel then lasting a full
    // 4 s after release shows that the grace time starts over; had it resumed, one second would
    // have been left.
    RunFor(3.0, kExactFrame);
    Hold(true);
    RunFor(60.0, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    EXPECT_EQ(a.fade->alpha, 1.0f);
    Hold(false);
    RunFor(4.0 - kExactFrame, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_FALSE(a.point->_offen);
}

std::string HolderName(const ::testing::TestParamInfo<Holder>& info) {
    // Indexed by the enumerator's value, so the names must stay in the order of Holder.
    constexpr const char* kNames[] = {"Marke", "Tafel", "XriTafel", "XriMarke"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Holder, InfoPunktFollowTest,
                         ::testing::Values(Holder::Marker, Holder::Panel, Holder::XriPanel, Holder::XriMarker),
                         HolderName);

TEST_F(InfoPunktTest, TheClosedPanelsSurfaceDoesNotCount) {
    // A stale ray state on the hidden panel must neither fill the ring nor
    // hold anything open.
    Ray(a.panelRay, true);
    a.xriPanel->BeginHover(1);
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(a.point->_verweilt, 0.0f);
    EXPECT_FALSE(a.point->_offen);
}

TEST_F(InfoPunktTest, DeactivatingTheGroupClosesItsPanelsAtOnceAndTakesThemOutOfAlle) {
    InfoPunktParts second{engine(), "InfoPunkt 1-2", &group};
    InfoPunktParts stranger{engine(), "InfoPunkt 2-1"};
    Open();
    // Long enough for the fade-in to finish. With the second that follows, 1.5 s of the grace time
    // pass, so the panel is still open when the group goes inactive.
    RunFor(0.5, kExactFrame);
    ASSERT_EQ(a.fade->alpha, 1.0f);
    // The second point gets 1.0 s of its 1.5 s dwell: a part-filled ring that hiding the group
    // must empty.
    Ray(second.marker, true);
    RunFor(1.0, kExactFrame);

    group.SetActive(false);
    // No frame runs in between, so the closing has to happen in the deactivation itself, without a
    // fade.
    ExpectClosed("right after the group went inactive");
    EXPECT_EQ(second.point->_verweilt, 0.0f);
    EXPECT_EQ(second.ring->fillAmount, 0.0f);
    EXPECT_EQ(InfoPunkt::Alle(), std::vector<InfoPunkt*>{stranger.point});

    group.SetActive(true);
    RunFor(kExactFrame, kExactFrame);
    ExpectClosed("after the group came back");
    EXPECT_TRUE(a.point->WurdeAusgewaehlt());
    // Having been opened survives the hiding; the second point never completed its dwell and so
    // never counts as chosen.
    EXPECT_FALSE(second.point->WurdeAusgewaehlt());
    // Back in the order of enabling: after the point that stayed.
    EXPECT_EQ(InfoPunkt::Alle(), (std::vector<InfoPunkt*>{stranger.point, a.point, second.point}));
}

TEST_F(InfoPunktTest, ADestroyedPointLeavesAlle) {
    engine().Destroy(a.objekt);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_TRUE(InfoPunkt::Alle().empty());
}

TEST_F(InfoPunktTest, AtTimeScaleZeroRingGraceTimeAndFadeStandStill) {
    Ray(a.marker, true);
    RunFor(1.0, kExactFrame);
    engine().SetTimeScale(0.0f);
    RunFor(10.0, kExactFrame);
    EXPECT_FLOAT_EQ(a.point->_verweilt, 1.0f);
    engine().SetTimeScale(1.0f);
    // 0.5 s completes the dwell begun before the pause, and the 0.125 s after it leave the fade at
    // about 0.4, so a fade that went on during the next pause would show.
    RunFor(0.5 + 0.125, kExactFrame);
    ASSERT_TRUE(a.point->_offen);
    // Without the aim the grace time would run, and the 30 s below exceed its 4 s many times over;
    // the panel stays open because scaled time stands still.
    Ray(a.marker, false);

    engine().SetTimeScale(0.0f);
    const float alpha = a.fade->alpha;
    const float follow = a.point->_nachlauf;
    ASSERT_GT(alpha, 0.0f);
    ASSERT_LT(alpha, 1.0f);
    RunFor(30.0, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    EXPECT_EQ(a.fade->alpha, alpha);
    EXPECT_EQ(a.point->_nachlauf, follow);
}

// A duration of zero must give full opacity in the opening frame and an inactive panel in the
// closing frame, with no fading frame between.
TEST_F(InfoPunktTest, ABlendDurationOfZeroSwitchesThePanelInOneFrame) {
    a.point->blenddauer = 0.0f;
    Open();
    EXPECT_EQ(a.fade->alpha, 1.0f);
    EXPECT_TRUE(a.tafel.activeSelf());
    RunFor(4.0, kExactFrame);
    ExpectClosed("in the frame the grace time ran out");
}

// The order is markeTreffer, then xriMarkeTreffer, then the point's own object. Three different
// positions show which one was used as the fields are cleared in turn.
TEST_F(InfoPunktTest, TheMarkerPositionComesFromTheFirstHitSurfaceThatIsSet) {
    SceneObject& raySurface = engine().CreateObject("Strahlfläche");
    raySurface.transform().SetPosition({1, 2, 3});
    SceneObject& xriSurface = engine().CreateObject("XR-Fläche");
    xriSurface.transform().SetPosition({4, 5, 6});
    a.objekt.transform().SetPosition({7, 8, 9});
    a.point->markeTreffer = &raySurface.AddComponent<meta::RayInteractable>();
    a.point->xriMarkeTreffer = &xriSurface.AddComponent<xr::HoverTarget>();
    EXPECT_EQ(a.point->MarkePosition(), Vec3(1, 2, 3));
    a.point->markeTreffer = nullptr;
    EXPECT_EQ(a.point->MarkePosition(), Vec3(4, 5, 6));
    a.point->xriMarkeTreffer = nullptr;
    EXPECT_EQ(a.point->MarkePosition(), Vec3(7, 8, 9));
}

// Missing parts are reported once at creation, and the rest still works.
struct Gap {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*remove)(InfoPunkt&);
    const char* fehler;
};

// Both messages name the point by its heading, which InfoPunktParts sets; change the two together.
constexpr const char* kNoHitSurface =
    "Info-Punkt „Das Schultor“ hat keine Trefferfläche und reagiert deshalb auf nichts.";
constexpr const char* kIncomplete = "Info-Punkt „Das Schultor“ ist unvollständig aufgebaut (Ring oder Tafel fehlt).";

class InfoPunktGapTest : public test::EngineTest, public ::testing::WithParamInterface<Gap> {};

TEST_P(InfoPunktGapTest, IsReportedOnceAtCreationWithThePointAsContext) {
    LogCapture log;
    SceneObject& group = engine().CreateObject("InfoGruppe");
    // Built under an inactive group, the point can lose its part before it first becomes active.
    // Switching the group off and on again later must not report the gap a second time.
    group.SetActive(false);
    InfoPunktParts a{engine(), "InfoPunkt 1-1", &group};
    GetParam().remove(*a.point);
    group.SetActive(true);
    RunFor(1.0, kExactFrame);
    group.SetActive(false);
    group.SetActive(true);

    const auto fehler = log.Messages(LogLevel::Error);
    ASSERT_EQ(fehler, std::vector<std::string>{GetParam().fehler});
    // The context is the object's name, not the heading used in the message.
    EXPECT_EQ(log.Entries().front().context, "InfoPunkt 1-1");
}

// Clearing markeTreffer alone is enough for the first message, as xriMarkeTreffer stays set; a
// missing ring, panel or group opacity share the second.
INSTANTIATE_TEST_SUITE_P(Gaps, InfoPunktGapTest,
                         ::testing::Values(Gap{"Marke", [](InfoPunkt& p) { p.markeTreffer = nullptr; }, kNoHitSurface},
                                           Gap{"Ring", [](InfoPunkt& p) { p.ringFortschritt = nullptr; }, kIncomplete},
                                           Gap{"Tafel", [](InfoPunkt& p) { p.tafel = nullptr; }, kIncomplete},
                                           Gap{"Blende", [](InfoPunkt& p) { p.tafelBlende = nullptr; }, kIncomplete}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoPunktTest, WithoutItsGroupOpacityThePanelNeverShows) {
    // Removed after creation, so the dwell runs as usual: the point opens and the ring fills,
    // while the panel's object stays inactive.
    a.point->tafelBlende = nullptr;
    Open();
    RunFor(1.0, kExactFrame);
    EXPECT_TRUE(a.point->_offen);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    EXPECT_FALSE(a.tafel.activeSelf());
}

TEST_F(InfoPunktTest, WithoutMarkerSurfaceItNeverOpens) {
    a.point->markeTreffer = nullptr;
    a.point->xriMarkeTreffer = nullptr;
    // The component still hovers, but the point no longer refers to it, so more than three dwell
    // times pass without effect.
    Ray(a.marker, true);
    RunFor(5.0, kExactFrame);
    EXPECT_FALSE(a.point->_offen);
    EXPECT_EQ(a.ring->fillAmount, 0.0f);
}

}  // namespace
}  // namespace obl
