/*
 * Drives an info point by setting hover states on its hit surfaces and letting frames run: aiming
 * fills a ring, a full ring opens the panel, and looking away lets a grace time run out, after
 * which the panel fades. The fixture builds one complete point inside a group; tests open it where
 * they need to and read ring, opacity and the point's counters after an exact number of frames.
 * Further tests remove parts, hide the group or stop the game clock to see which state is dropped
 * and which is kept.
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
constexpr double kFrame = 1.0 / 64.0;

/// An info point built as a scene does: the marker's ray target on the point
/// itself, the panel below it with its group opacity, hit surfaces and texts.
struct InfoPunktAufbau {
    explicit InfoPunktAufbau(Engine& e, const std::string& name, SceneObject* gruppe = nullptr)
        : objekt(e.CreateObject(name, gruppe)), tafel(e.CreateObject("Tafel " + name, &objekt)) {
        // Holds back waking until the constructor ends, when the fields below are set. A point
        // that woke as soon as it was added would find no hit surfaces and no text fields, while
        // the first test expects the texts in place without a frame having run.
        Engine::AwakeBatch batch(e);
        marke = &objekt.AddComponent<meta::RayInteractable>();
        xriMarke = &objekt.AddComponent<xr::HoverTarget>();
        ring = &objekt.AddComponent<Image>();
        blende = &tafel.AddComponent<CanvasGroup>();
        tafelStrahl = &tafel.AddComponent<meta::RayInteractable>();
        xriTafel = &tafel.AddComponent<xr::HoverTarget>();
        ueberschrift = &e.CreateObject("Ueberschrift", &tafel).AddComponent<Text>();
        beschreibung = &e.CreateObject("Beschreibung", &tafel).AddComponent<Text>();
        punkt = &objekt.AddComponent<InfoPunkt>();
        punkt->ueberschrift = "Das Schultor";
        punkt->beschreibung = "Hier beginnt der Schultag.";
        punkt->markeTreffer = marke;
        punkt->xriMarkeTreffer = xriMarke;
        punkt->tafelTreffer = tafelStrahl;
        punkt->xriTafelTreffer = xriTafel;
        punkt->ringFortschritt = ring;
        punkt->tafel = tafel;
        punkt->tafelBlende = blende;
        punkt->ueberschriftFeld = ueberschrift;
        punkt->beschreibungFeld = beschreibung;
    }

    // Members are initialised in the order of declaration, so objekt must stay above tafel, which
    // is created as its child.
    SceneObject& objekt;
    SceneObject& tafel;
    meta::RayInteractable* marke = nullptr;
    xr::HoverTarget* xriMarke = nullptr;
    Image* ring = nullptr;
    CanvasGroup* blende = nullptr;
    meta::RayInteractable* tafelStrahl = nullptr;
    xr::HoverTarget* xriTafel = nullptr;
    Text* ueberschrift = nullptr;
    Text* beschreibung = nullptr;
    InfoPunkt* punkt = nullptr;
};

void Strahl(meta::RayInteractable* ziel, bool an) {
    ziel->SetState(an ? InteractableState::Hover : InteractableState::Normal);
}

bool InAlle(const InfoPunkt* p) {
    const auto& alle = InfoPunkt::Alle();
    return std::find(alle.begin(), alle.end(), p) != alle.end();
}

class InfoPunktTest : public test::EngineTest {
protected:
    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }
    // Leaves the point open with the aim just taken off and no frame run since, so the grace time
    // starts with the test's next frame. The ASSERT ends only this helper when it fails; the
    // calling test goes on.
    void Oeffnen() {
        Strahl(a.marke, true);
        Laufen(1.5);
        Strahl(a.marke, false);
        ASSERT_TRUE(a.punkt->_offen);
    }
    // Means closed and faded out. Right after the grace time the point is already closed while its
    // panel is still active, so this check would fail there.
    void ExpectGeschlossen(const char* wann) {
        EXPECT_FALSE(a.punkt->_offen) << wann;
        EXPECT_EQ(a.ring->fillAmount, 0.0f) << wann;
        EXPECT_EQ(a.blende->alpha, 0.0f) << wann;
        EXPECT_FALSE(a.tafel.activeSelf()) << wann;
    }

    // The log is captured before the point is built, because faults in the set-up are reported at
    // creation. The group must also come first, as the point takes it for its parent.
    LogCapture log;
    SceneObject& gruppe = engine().CreateObject("InfoGruppe 1");
    InfoPunktAufbau a{engine(), "InfoPunkt 1-1", &gruppe};
};

TEST_F(InfoPunktTest, StartsClosedWithItsTextsInTheirFields) {
    ExpectGeschlossen("at creation");
    EXPECT_EQ(a.ueberschrift->text, "Das Schultor");
    EXPECT_EQ(a.beschreibung->text, "Hier beginnt der Schultag.");
    EXPECT_TRUE(InAlle(a.punkt));
    EXPECT_FALSE(a.punkt->WurdeAusgewaehlt());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(InfoPunktTest, AimingForTheDwellOpensThePanelWhichThenFadesInLinearly) {
    Strahl(a.marke, true);
    // The dwell of 1.5 s is 96 frames; this stops after 95, one short of opening.
    Laufen(1.5 - kFrame);
    EXPECT_FALSE(a.punkt->_offen);
    EXPECT_FLOAT_EQ(a.ring->fillAmount, 95.0f / 96.0f);
    EXPECT_FALSE(a.tafel.activeSelf());

    Laufen(kFrame);
    EXPECT_TRUE(a.punkt->_offen);
    EXPECT_TRUE(a.punkt->WurdeAusgewaehlt());
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    EXPECT_TRUE(a.tafel.activeSelf());
    // The fade starts in the very frame that opens the panel, so one frame's share is already
    // there: 0.015625 / 0.35, about 0.045.
    EXPECT_NEAR(a.blende->alpha, (1.0 / 64.0) / 0.35, 1e-5);

    // 0.35 s is 22.4 frames. With the opening frame counted, 22 give about 0.98, and the 23rd
    // would give 1.03, which has to be held at exactly 1.
    Laufen(0.35 - 2 * kFrame);
    EXPECT_LT(a.blende->alpha, 1.0f);
    Laufen(kFrame);
    EXPECT_EQ(a.blende->alpha, 1.0f);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
}

TEST_F(InfoPunktTest, LookingAwayDrainsTheRingAtTwiceTheSpeed) {
    Strahl(a.marke, true);
    Laufen(1.0);
    Strahl(a.marke, false);
    Laufen(0.25);
    // 1.0 s gathered less twice 0.25 s leaves 0.5 s, a third of the ring. Another full second of
    // aiming is then needed to reach 1.5 s.
    EXPECT_FLOAT_EQ(a.punkt->_verweilt, 0.5f);
    EXPECT_FLOAT_EQ(a.ring->fillAmount, 0.5f / 1.5f);
    Strahl(a.marke, true);
    Laufen(1.0 - kFrame);
    EXPECT_FALSE(a.punkt->_offen);
    Laufen(kFrame);
    EXPECT_TRUE(a.punkt->_offen);
}

TEST_F(InfoPunktTest, TheXrPointerOnTheMarkerOpensItToo) {
    a.xriMarke->BeginHover(7);
    Laufen(1.5);
    EXPECT_TRUE(a.punkt->_offen);
}

TEST_F(InfoPunktTest, LookingElsewhereClosesThePanelAfterTheGraceTimeAndEmptiesTheRing) {
    Oeffnen();
    Laufen(4.0 - kFrame);
    EXPECT_TRUE(a.punkt->_offen);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    Laufen(kFrame);
    EXPECT_FALSE(a.punkt->_offen);
    EXPECT_EQ(a.ring->fillAmount, 0.0f);
    EXPECT_EQ(a.punkt->_verweilt, 0.0f);
    // Then it fades out and its object goes inactive.
    EXPECT_TRUE(a.tafel.activeSelf());
    // The extra frame covers the rounding, since the fade's 22.4 frames do not end on a frame.
    Laufen(0.35 + kFrame);
    ExpectGeschlossen("after the fade-out");
    EXPECT_TRUE(a.punkt->WurdeAusgewaehlt());
}

// What keeps an open panel open, and restarts the grace time when the aim
// comes back to it.
enum class Halter { Marke, Tafel, XriTafel, XriMarke };

class InfoPunktNachlaufTest : public InfoPunktTest, public ::testing::WithParamInterface<Halter> {
protected:
    // Turns the aim at the surface under test on or off. The XR cases end the hover with the same
    // number they began it with.
    void Halten(bool an) {
        switch (GetParam()) {
            case Halter::Marke:
                Strahl(a.marke, an);
                break;
            case Halter::Tafel:
                Strahl(a.tafelStrahl, an);
                break;
            case Halter::XriTafel:
                an ? a.xriTafel->BeginHover(3) : a.xriTafel->EndHover(3);
                break;
            case Halter::XriMarke:
                an ? a.xriMarke->BeginHover(3) : a.xriMarke->EndHover(3);
                break;
        }
    }
};

TEST_P(InfoPunktNachlaufTest, ReadingKeepsThePanelOpenAndLookingBackRestartsTheGraceTime) {
    Oeffnen();
    // Uses up 3 of the 4 s of grace before the aim returns. After the long hold the full 4 s must
    // pass again, not the one second that was left.
    Laufen(3.0);
    Halten(true);
    Laufen(60.0);
    EXPECT_TRUE(a.punkt->_offen);
    EXPECT_EQ(a.blende->alpha, 1.0f);
    Halten(false);
    Laufen(4.0 - kFrame);
    EXPECT_TRUE(a.punkt->_offen);
    Laufen(kFrame);
    EXPECT_FALSE(a.punkt->_offen);
}

std::string HalterName(const ::testing::TestParamInfo<Halter>& info) {
    // Indexed by the enum's value, so the order here must match Halter. The names become part of
    // the test names, where GoogleTest takes no spaces or punctuation.
    constexpr const char* kNamen[] = {"Marke", "Tafel", "XriTafel", "XriMarke"};
    return kNamen[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Halter, InfoPunktNachlaufTest,
                         ::testing::Values(Halter::Marke, Halter::Tafel, Halter::XriTafel, Halter::XriMarke),
                         HalterName);

TEST_F(InfoPunktTest, TheClosedPanelsSurfaceDoesNotCount) {
    // A stale ray state on the hidden panel must neither fill the ring nor
    // hold anything open.
    Strahl(a.tafelStrahl, true);
    a.xriTafel->BeginHover(1);
    // Twice the dwell time, so a surface that counted would have opened the panel by now.
    Laufen(3.0);
    EXPECT_EQ(a.punkt->_verweilt, 0.0f);
    EXPECT_FALSE(a.punkt->_offen);
}

TEST_F(InfoPunktTest, DeactivatingTheGroupClosesItsPanelsAtOnceAndTakesThemOutOfAlle) {
    InfoPunktAufbau zweiter{engine(), "InfoPunkt 1-2", &gruppe};
    InfoPunktAufbau fremder{engine(), "InfoPunkt 2-1"};
    Oeffnen();
    Laufen(0.5);
    ASSERT_EQ(a.blende->alpha, 1.0f);
    // The second point is caught with 1.0 s of its 1.5 s dwell. Meanwhile the first has used 1.5 s
    // of its grace time and is still open, so the group is hidden with one panel open and one ring
    // partly filled.
    Strahl(zweiter.marke, true);
    Laufen(1.0);

    gruppe.SetActive(false);
    // No frame has run since the group was hidden, so closing and emptying must happen in the
    // deactivation itself, without a fade.
    ExpectGeschlossen("right after the group went inactive");
    EXPECT_EQ(zweiter.punkt->_verweilt, 0.0f);
    EXPECT_EQ(zweiter.ring->fillAmount, 0.0f);
    EXPECT_EQ(InfoPunkt::Alle(), std::vector<InfoPunkt*>{fremder.punkt});

    gruppe.SetActive(true);
    Laufen(kFrame);
    ExpectGeschlossen("after the group came back");
    EXPECT_TRUE(a.punkt->WurdeAusgewaehlt());
    EXPECT_FALSE(zweiter.punkt->WurdeAusgewaehlt());
    // Back in the order of enabling: after the point that stayed.
    EXPECT_EQ(InfoPunkt::Alle(), (std::vector<InfoPunkt*>{fremder.punkt, a.punkt, zweiter.punkt}));
}

TEST_F(InfoPunktTest, ADestroyedPointLeavesAlle) {
    engine().Destroy(a.objekt);
    Laufen(kFrame);
    EXPECT_TRUE(InfoPunkt::Alle().empty());
}

TEST_F(InfoPunktTest, AtTimeScaleZeroRingGraceTimeAndFadeStandStill) {
    Strahl(a.marke, true);
    Laufen(1.0);
    engine().SetTimeScale(0.0f);
    Laufen(10.0);
    EXPECT_FLOAT_EQ(a.punkt->_verweilt, 1.0f);
    engine().SetTimeScale(1.0f);
    // The missing 0.5 s opens the panel, and 0.125 s more leaves the fade at 9 of 22.4 frames,
    // about 0.4. The clock is thus stopped in the middle of a fade.
    Laufen(0.5 + 0.125);
    ASSERT_TRUE(a.punkt->_offen);
    Strahl(a.marke, false);

    engine().SetTimeScale(0.0f);
    const float alpha = a.blende->alpha;
    const float nachlauf = a.punkt->_nachlauf;
    ASSERT_GT(alpha, 0.0f);
    ASSERT_LT(alpha, 1.0f);
    Laufen(30.0);
    EXPECT_TRUE(a.punkt->_offen);
    EXPECT_EQ(a.blende->alpha, alpha);
    EXPECT_EQ(a.punkt->_nachlauf, nachlauf);
}

TEST_F(InfoPunktTest, ABlendDurationOfZeroSwitchesThePanelInOneFrame) {
    a.punkt->blenddauer = 0.0f;
    Oeffnen();
    EXPECT_EQ(a.blende->alpha, 1.0f);
    EXPECT_TRUE(a.tafel.activeSelf());
    // Exactly the grace time and not a frame more, so closing and hiding must fall into the same
    // frame.
    Laufen(4.0);
    ExpectGeschlossen("in the frame the grace time ran out");
}

TEST_F(InfoPunktTest, TheMarkerPositionComesFromTheFirstHitSurfaceThatIsSet) {
    SceneObject& strahlFlaeche = engine().CreateObject("Strahlfläche");
    strahlFlaeche.transform().SetPosition({1, 2, 3});
    SceneObject& xriFlaeche = engine().CreateObject("XR-Fläche");
    xriFlaeche.transform().SetPosition({4, 5, 6});
    a.objekt.transform().SetPosition({7, 8, 9});
    // The three places differ, so the position returned tells which source was used: the ray
    // surface first, then the XR surface, then the point's own object.
    a.punkt->markeTreffer = &strahlFlaeche.AddComponent<meta::RayInteractable>();
    a.punkt->xriMarkeTreffer = &xriFlaeche.AddComponent<xr::HoverTarget>();
    EXPECT_EQ(a.punkt->MarkePosition(), Vec3(1, 2, 3));
    a.punkt->markeTreffer = nullptr;
    EXPECT_EQ(a.punkt->MarkePosition(), Vec3(4, 5, 6));
    a.punkt->xriMarkeTreffer = nullptr;
    EXPECT_EQ(a.punkt->MarkePosition(), Vec3(7, 8, 9));
}

// Missing parts are reported once at creation, and the rest still works.
struct Luecke {
    const char* name;
    void (*entferne)(InfoPunkt&);
    const char* fehler;
};

constexpr const char* kKeineTrefferflaeche =
    "Info-Punkt „Das Schultor“ hat keine Trefferfläche und reagiert deshalb auf nichts.";
constexpr const char* kUnvollstaendig =
    "Info-Punkt „Das Schultor“ ist unvollständig aufgebaut (Ring oder Tafel fehlt).";

class InfoPunktLueckeTest : public test::EngineTest, public ::testing::WithParamInterface<Luecke> {};

TEST_P(InfoPunktLueckeTest, IsReportedOnceAtCreationWithThePointAsContext) {
    LogCapture log;
    SceneObject& gruppe = engine().CreateObject("InfoGruppe");
    // An inactive group keeps the point from waking, so the part can be taken away before the
    // point first checks its set-up.
    gruppe.SetActive(false);
    InfoPunktAufbau a{engine(), "InfoPunkt 1-1", &gruppe};
    GetParam().entferne(*a.punkt);
    gruppe.SetActive(true);
    RunFor(1.0, kFrame);
    // Going inactive and active again must not repeat the report, which is why the full list of
    // errors is compared below.
    gruppe.SetActive(false);
    gruppe.SetActive(true);

    const auto fehler = log.Messages(LogLevel::Error);
    ASSERT_EQ(fehler, std::vector<std::string>{GetParam().fehler});
    EXPECT_EQ(log.Entries().front().context, "InfoPunkt 1-1");
}

INSTANTIATE_TEST_SUITE_P(
    Luecken, InfoPunktLueckeTest,
    ::testing::Values(Luecke{"Marke", [](InfoPunkt& p) { p.markeTreffer = nullptr; }, kKeineTrefferflaeche},
                      Luecke{"Ring", [](InfoPunkt& p) { p.ringFortschritt = nullptr; }, kUnvollstaendig},
                      Luecke{"Tafel", [](InfoPunkt& p) { p.tafel = nullptr; }, kUnvollstaendig},
                      Luecke{"Blende", [](InfoPunkt& p) { p.tafelBlende = nullptr; }, kUnvollstaendig}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoPunktTest, WithoutItsGroupOpacityThePanelNeverShows) {
    a.punkt->tafelBlende = nullptr;
    Oeffnen();
    // Opening and the ring do not depend on the opacity; showing the panel does. One second is
    // well beyond the 0.35 s fade.
    Laufen(1.0);
    EXPECT_TRUE(a.punkt->_offen);
    EXPECT_EQ(a.ring->fillAmount, 1.0f);
    EXPECT_FALSE(a.tafel.activeSelf());
}

TEST_F(InfoPunktTest, WithoutMarkerSurfaceItNeverOpens) {
    a.punkt->markeTreffer = nullptr;
    a.punkt->xriMarkeTreffer = nullptr;
    // The component is still on the object and is aimed at, but the point goes by its fields,
    // which are now empty.
    Strahl(a.marke, true);
    Laufen(5.0);
    EXPECT_FALSE(a.punkt->_offen);
    EXPECT_EQ(a.ring->fillAmount, 0.0f);
}

}  // namespace
}  // namespace obl
