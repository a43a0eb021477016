// What the head view shows of the visitor's own hands and pointers, in the
// stoves scene with quiz 1 up, as the desktop's simulated PICO input drives
// them: the copy the renderers draw from, and the picture itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "engine/ShapeRenderer.h"
#include "hosts/common/SimulatedHeadset.h"
#include "platform/xr/HoverTarget.h"
#include "scenes/ExperienceSurface.h"
#include "stoves/GameManager.h"
#include "tests/scenes/OfflineBuildScenes.h"
#include "tests/support/EngineFixture.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"

namespace obl::scenes {
namespace {

using app::HandGesture;
using app::HandSide;
using app::InputMode;

struct PointerCase {
    const char* name;
    std::function<void(app::SimulatedPicoInput&, Vec3 answer)> input;
    bool beam;
    bool hoverFrame;
    bool hand;
};

bool SameColor(Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f;
}

class PointerPicturesTest : public test::EngineTest, public ::testing::WithParamInterface<PointerCase> {
protected:
    PointerPicturesTest() {
        AddOfflineBuildScenes(engine());
        engine().LoadSceneImmediately(*engine().BuildIndexOf("Oefen"));
        Step();
        engine().FindObject("GameManager")->GetComponent<GameManager>()->quizGroup1->SetActive(true);
        capture.surfaceMaterial = &ExperienceSurface;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            headset.Apply(engine());
            Step();
        }
    }
    /// The colour of a body of the hand model, of a controller or of a beam.
    Color BodyColor(const std::string& object) {
        return engine().FindObject(object)->GetComponent<ShapeRenderer>()->color;
    }
    bool ShowsSolid(const view::HeadView& v, Color c) const {
        return std::any_of(v.solids.begin(), v.solids.end(),
                           [&](const view::Solid& s) { return SameColor(s.color, c); });
    }
    bool ShowsQuad(const view::HeadView& v, Color c) const {
        return std::any_of(v.quads.begin(), v.quads.end(), [&](const view::Quad& q) { return SameColor(q.color, c); });
    }

    LogCapture log;
    app::SimulatedHeadset headset;
    view::HeadViewCapture capture;
};

TEST_P(PointerPicturesTest, ShowsWhatThePointersDo) {
    const PointerCase& c = GetParam();
    SceneObject& answer = *engine().FindObject("Quiz1Answer2");
    const Color beam = BodyColor("Strahl1");
    const Color skin = BodyColor("Knochen1");
    const Color frame = engine().FindObject("Quiz1Answer2Hover")->GetComponent<Image>()->color;
    c.input(headset.Pico(), answer.transform().position());
    // A little below the quiz, so hands and beams are in view.
    headset.Look(0.0f, -20.0f);
    Frames(3);

    const view::HeadView v = capture.Capture(engine(), headset.position(), headset.rotation());
    EXPECT_EQ(ShowsSolid(v, beam), c.beam);
    EXPECT_EQ(ShowsQuad(v, frame), c.hoverFrame);
    EXPECT_EQ(answer.GetComponent<xr::HoverTarget>()->IsHovered(), c.hoverFrame);
    EXPECT_EQ(ShowsSolid(v, skin), c.hand);

    // Drawn, the bodies change the picture: one without any is the same
    // picture as the scene's alone.
    view::HeadViewRenderer renderer({160, 90, app::SimulatedHeadset::FieldOfView, 1});
    view::HeadView bare = v;
    bare.solids.clear();
    const std::vector<std::uint8_t> with = renderer.Render(v).rgba;
    EXPECT_EQ(with != renderer.Render(bare).rgba, c.beam || c.hand);
}

INSTANTIATE_TEST_SUITE_P(
    Quiz, PointerPicturesTest,
    ::testing::Values(PointerCase{"NoPointer", [](app::SimulatedPicoInput&, Vec3) {}, false, false, false},
                      PointerCase{"RightControllerAimingAtAnAnswer",
                                  [](app::SimulatedPicoInput& pico, Vec3 answer) {
                                      pico.SetInputMode(InputMode::Controllers);
                                      pico.AimController(HandSide::Right, answer);
                                      // The left one points past the panel, into nothing.
                                      pico.AimController(HandSide::Left, answer + Vec3{-3.0f, 0.0f, 0.0f});
                                  },
                                  true, true, false},
                      PointerCase{"HandsWithAFist",
                                  [](app::SimulatedPicoInput& pico, Vec3) {
                                      pico.SetInputMode(InputMode::Hands);
                                      pico.PlaceHand(HandSide::Right, {0.12f, 1.3f, 0.45f});
                                      pico.PlaceHand(HandSide::Left, {-0.12f, 1.3f, 0.45f});
                                      pico.SetGesture(HandSide::Right, HandGesture::Fist, 1.0f);
                                  },
                                  true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl::scenes
