// Material colour tweens: scaled time, exact end, awaiting, cancelling.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/LogCapture.h"
#include "engine/Material.h"
#include "engine/Shader.h"
#include "engine/Tween.h"
#include "engine/TweenRunner.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Fades a material's colour over steps of known length and checks the value, the state and the
// ownership at each stage. Tween::Color registers a tween with the engine; each step then advances
// it by scaled time, and routines can await it. Most fades run from black to white, so the red
// channel alone reads as the eased progress. A tween ends by reaching its target or by being
// cancelled, and IsDone is true in both cases, which is why the tests also ask IsCancelled.
class Host : public Component {};

const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

class TweenTest : public EngineTest {
protected:
    // Returns shared ownership, because a running tween holds on to its material as well.
    std::shared_ptr<Material> NewMaterial(Color tint = kBlack) {
        auto m = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
        m->SetColor("_Tint", tint);
        return m;
    }
    float Red(const Material& m) const { return m.GetColor("_Tint").r; }

    Host& host = engine().CreateObject("host").AddComponent<Host>();
    std::shared_ptr<Material> material = NewMaterial();
};

// The steps of 0.25 are exact in binary, so four of them add up to exactly 1. On the way red is
// 0.075, 0.15 and 0.225.
TEST_F(TweenTest, ReachesTheTargetExactlyAtTheEnd) {
    auto fade = Tween::Color(engine(), material, "_Tint", Color(0.3f, 0.7f, 0.9f, 1), 1.0f);
    for (int i = 1; i <= 3; ++i) {
        Step(0.25);
        EXPECT_FALSE(fade->IsDone());
        EXPECT_NEAR(Red(*material), 0.3f * 0.25f * static_cast<float>(i), 1e-6f);
    }
    Step(0.25);
    EXPECT_TRUE(fade->IsDone());
    EXPECT_FALSE(fade->IsCancelled());
    // Compared without a tolerance: the last update has to store the target itself, since an
    // interpolated value could be off by a rounding error.
    EXPECT_EQ(material->GetColor("_Tint"), Color(0.3f, 0.7f, 0.9f, 1));
    EXPECT_EQ(engine().tweens().RunningCount(), 0u);
}

TEST_F(TweenTest, StandsStillAtTimeScaleZero) {
    auto fade = Tween::Color(engine(), material, "_Tint", kWhite, 1.0f);
    Step(0.5);
    engine().SetTimeScale(0.0f);
    // Ten unscaled seconds pass, far more than the duration, and the colour must stay at the half
    // it had reached.
    RunFor(10.0);
    EXPECT_FALSE(fade->IsDone());
    EXPECT_FLOAT_EQ(Red(*material), 0.5f);
    engine().SetTimeScale(1.0f);
    Step(0.5);
    EXPECT_TRUE(fade->IsDone());
    EXPECT_EQ(material->GetColor("_Tint"), kWhite);
}

TEST_F(TweenTest, FollowsTheTimeScale) {
    auto fade = Tween::Color(engine(), material, "_Tint", kWhite, 1.0f);
    // Set after the tween was made, so the scale has to be applied in each frame and not fixed at
    // the start: 1.0 s * 0.5 gives half the duration.
    engine().SetTimeScale(0.5f);
    Step(1.0);
    EXPECT_FLOAT_EQ(Red(*material), 0.5f);
    EXPECT_FALSE(fade->IsDone());
}

// The optional tells a routine that did not resume from one that resumed in frame 0. The material
// is taken by value, so the coroutine frame keeps its own share.
Routine FadeAndRecord(Engine& engine, std::shared_ptr<Material> m, std::optional<std::uint64_t>& resumedFrame,
                      Color& seen) {
    co_await NextFrame{};
    auto fade = Tween::Color(engine, m, "_Tint", kWhite, 0.5f);
    co_await fade;
    resumedFrame = engine.time().frameCount;
    seen = m->GetColor("_Tint");
}

TEST_F(TweenTest, AwaitingRoutineResumesInTheFrameTheTargetIsReached) {
    std::optional<std::uint64_t> resumed;
    Color seen;
    host.StartRoutine(FadeAndRecord(engine(), material, resumed, seen));
    Step(0.25);  // frame 1: the tween is made; it first moves in frame 2
    EXPECT_FLOAT_EQ(Red(*material), 0.0f);
    Step(0.25);
    EXPECT_FALSE(resumed);
    // Frame 2 brings the tween to 0.25 of 0.5 s and frame 3 completes it. For the routine to see
    // white in that same frame, tweens must advance before waiting routines are resumed.
    Step(0.25);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(*resumed, 3u);
    EXPECT_EQ(seen, kWhite);
}

// Holds the tween in its own frame, so a caller can pass a temporary.
Routine AwaitTween(std::shared_ptr<Tween> tween, bool& resumed) {
    co_await tween;
    resumed = true;
}

TEST_F(TweenTest, CancelAllStopsWhereItIsAndReleasesTheAwaitingRoutine) {
    auto fade = Tween::Color(engine(), material, "_Tint", kWhite, 1.0f);
    bool resumed = false;
    host.StartRoutine(AwaitTween(fade, resumed));
    Step(0.5);
    // Returns how many tweens were cancelled; the second call at the end finds none and returns 0.
    EXPECT_EQ(Tween::CancelAll(engine(), *material), 1);
    EXPECT_TRUE(fade->IsDone());
    EXPECT_TRUE(fade->IsCancelled());
    // The tween is done already, but the waiting routine notices only when it is next resumed.
    Step(0.5);
    EXPECT_TRUE(resumed);
    RunFor(2.0);
    // The colour stays at the half reached in the first step: cancelling neither jumps to the
    // target nor goes back to the start.
    EXPECT_FLOAT_EQ(Red(*material), 0.5f);
    EXPECT_EQ(Tween::CancelAll(engine(), *material), 0);
}

TEST_F(TweenTest, CancelAllLeavesOtherMaterialsAlone) {
    auto other = NewMaterial();
    auto a1 = Tween::Color(engine(), material, "_Tint", kWhite, 1.0f);
    // Targets another property of the same material. CancelAll selects by material alone, so this
    // tween counts too and the result is 2.
    auto a2 = Tween::Color(engine(), material, "_Color", kBlack, 1.0f);
    auto b = Tween::Color(engine(), other, "_Tint", kWhite, 1.0f);
    Step(0.25);
    EXPECT_EQ(Tween::CancelAll(engine(), *material), 2);
    EXPECT_TRUE(a1->IsCancelled());
    EXPECT_TRUE(a2->IsCancelled());
    EXPECT_FALSE(b->IsDone());
    RunFor(1.0, 0.25);
    EXPECT_TRUE(b->IsDone());
    EXPECT_FALSE(b->IsCancelled());
    EXPECT_EQ(other->GetColor("_Tint"), kWhite);
}

// The member is moved into the tween, which leaves the tween as the sole owner while it runs.
TEST_F(TweenTest, RunningTweenKeepsItsMaterialAlive) {
    std::weak_ptr<Material> watch = material;
    auto fade = Tween::Color(engine(), std::move(material), "_Tint", kWhite, 0.5f);
    Step(0.25);
    EXPECT_FALSE(watch.expired());
    Step(0.25);
    EXPECT_TRUE(fade->IsDone());
    // fade still refers to the tween at this point, so a finished tween must let go of its
    // material by itself.
    EXPECT_TRUE(watch.expired());
}

TEST_F(TweenTest, ZeroDurationSetsTheTargetAtOnce) {
    // A negative duration is treated like 0: the target is set inside the call and the tween is
    // done without a step.
    for (float duration : {0.0f, -1.0f}) {
        material->SetColor("_Tint", kBlack);
        auto fade = Tween::Color(engine(), material, "_Tint", kWhite, duration);
        EXPECT_TRUE(fade->IsDone());
        EXPECT_EQ(material->GetColor("_Tint"), kWhite);
    }
    bool resumed = false;
    host.StartRoutine(AwaitTween(Tween::Color(engine(), material, "_Tint", kBlack, 0.0f), resumed));
    // Awaiting a tween that is already done does not suspend, so the routine has finished before
    // StartRoutine returns.
    EXPECT_TRUE(resumed);
}

// A missing material still gives a usable tween, so callers can query or await it without a null
// check. The logged error names the property.
TEST_F(TweenTest, MissingMaterialGivesADoneTweenAndAnError) {
    LogCapture log;
    auto fade = Tween::Color(engine(), nullptr, "_Tint", kWhite, 1.0f);
    EXPECT_TRUE(fade->IsDone());
    EXPECT_EQ(log.Count(LogLevel::Error, "_Tint"), 1);
}

// At half time InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75, while the symmetrical
// curves pass through 0.5. Each curve must still end on the exact target.
TEST_F(TweenTest, EasingShapesTheMiddleButNotTheEnds) {
    struct Case {
        Tween::Ease ease;
        float atHalf;
    };
    for (const Case& c :
         {Case{Tween::Ease::Linear, 0.5f}, Case{Tween::Ease::InQuad, 0.25f}, Case{Tween::Ease::OutQuad, 0.75f},
          Case{Tween::Ease::InOutQuad, 0.5f}, Case{Tween::Ease::InOutSine, 0.5f}}) {
        material->SetColor("_Tint", kBlack);
        auto fade = Tween::Color(engine(), material, "_Tint", kWhite, 1.0f, c.ease);
        Step(0.5);
        EXPECT_NEAR(Red(*material), c.atHalf, 1e-6f) << static_cast<int>(c.ease);
        Step(0.5);
        EXPECT_EQ(material->GetColor("_Tint"), kWhite);
    }
}

TEST_F(TweenTest, RunnerShutdownCancelsWhatStillRuns) {
    // Built directly with its start colour and handed to a runner of its own, so no engine
    // advances it.
    auto fade = std::make_shared<Tween>(material, "_Tint", kBlack, kWhite, 1.0f, Tween::Ease::Linear, 0);
    {
        // The runner's destructor at the end of this block cancels the tween. No update has run,
        // so the material must still be black.
        TweenRunner runner;
        runner.Add(fade);
        EXPECT_EQ(runner.RunningCount(), 1u);
    }
    EXPECT_TRUE(fade->IsCancelled());
    EXPECT_EQ(material->GetColor("_Tint"), kBlack);
}

}  // namespace
}  // namespace obl::test
