/*
 * Checks a dot that floats ahead of the user's head and fades in and out. Each case adds the
 * component to an object of its own and steps frames; the dot is a separate object that appears
 * with the first frame, so it is looked up by name only after a step. Opacity is read from the
 * component's material, which the dot's renderer shares. The fade advances with real frame time,
 * and the frame length is chosen so that its sums are exact and the last frame of a fade can be
 * told from the one before.
 */
#include "interaction/Blickpunkt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Collider.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Shader.h"
#include "engine/Texture2D.h"
#include "tests/interaction/HeadPlacementFixture.h"

namespace obl {
namespace {

// Frames of 1/64 s add up exactly in float: 0.25 s are 16 frames.
using test::kExactFrame;

class BlickpunktTest : public test::HeadPlacementTest {
protected:
    Blickpunkt& MakeGazePoint(meta::CameraRig* rig) {
        auto& b = engine().CreateObject("Blickpunktgeber").AddComponent<Blickpunkt>();
        b.cameraRig = rig;
        return b;
    }
    // Looked up anew on each call, null before the first frame. It finds the dot while inactive
    // too, which the tests for the hidden dot rely on.
    SceneObject* InfoPointAt() { return engine().FindObject("Blickpunkt"); }
    // The tests step at least once before calling this, so that the material has been built.
    float Opacity(const Blickpunkt& b) { return b._material->color().a; }
};

TEST_F(BlickpunktTest, BuildsAnUnlitSoftDotThatNoRayCanHit) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    Blickpunkt& b = MakeGazePoint(&rig);
    EXPECT_EQ(InfoPointAt(), nullptr);
    Step(kExactFrame);
    SceneObject* point = InfoPointAt();
    ASSERT_NE(point, nullptr);
    // Without a parent the dot's local pose and scale are its world pose and scale, so nothing
    // above it can shift or stretch it.
    EXPECT_EQ(point->Parent(), nullptr);
    EXPECT_EQ(point->GetComponent<Collider>(), nullptr);
    const auto* renderer = point->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->castShadows);
    EXPECT_FALSE(renderer->receiveShadows);
    // The renderer must hold this very material and not a copy, or changes to its alpha would not
    // show on the dot.
    ASSERT_EQ(renderer->sharedMaterial, b._material);
    EXPECT_EQ(b._material->shader()->Name(), "Unlit/Transparent");
    auto texture = std::dynamic_pointer_cast<Texture2D>(b._material->mainTexture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 64);
    EXPECT_EQ(texture->wrapMode, TextureWrapMode::Clamp);
    EXPECT_EQ(texture->filterMode, FilterMode::Bilinear);
    EXPECT_FALSE(texture->mipChain());
    EXPECT_EQ(texture->revision(), 1u);
}

TEST_F(BlickpunktTest, TakesTheSpriteShaderWhenThereIsNoUnlitTransparentOne) {
    // The shader is missing only while this object lives, so it has to be in place before the step
    // that builds the material. A null rig does no harm here: the material is built without a
    // head.
    Shader::ScopedUnavailable without("Unlit/Transparent");
    Blickpunkt& b = MakeGazePoint(nullptr);
    Step(kExactFrame);
    EXPECT_EQ(b._material->shader()->Name(), "Sprites/Default");
}

TEST(GazePointTexture, IsAWhiteDiscOpaqueToThreeQuartersOfItsRadiusThenFading) {
    const auto texture = Blickpunkt::RundeTextur(64);
    // The disc's centre lies between pixels at 31.5, so this pixel is about 0.7 away from it.
    EXPECT_EQ(texture->GetPixel(31, 32), Color(1, 1, 1, 1));
    // r ≈ 23.5: three quarters of the radius 31.5, still opaque.
    EXPECT_EQ(texture->GetPixel(31 + 23, 32).a, 1.0f);
    // r ≈ 27.5: half way through the fading rim.
    EXPECT_NEAR(texture->GetPixel(59, 32).a, 0.5f, 0.02f);
    // Half a row off centre, r is about 31.504, just beyond the radius of 31.5. The corners below
    // stay white at alpha 0, so bilinear filtering cannot pull a dark edge into the rim.
    EXPECT_EQ(texture->GetPixel(63, 32).a, 0.0f);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) {
        EXPECT_EQ(texture->GetPixel(x, y), Color(1, 1, 1, 0)) << x << "," << y;
    }
}

TEST_F(BlickpunktTest, FadesInToFullOpacityInAQuarterSecondAndFollowsTheHead) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    Blickpunkt& b = MakeGazePoint(&rig);
    // 15 of the 16 frames: each adds (1/64) / 0.25 = 1/16 of the fade, and full visibility stands
    // for an alpha of 0.9.
    RunFor(0.25 - kExactFrame, kExactFrame);
    EXPECT_TRUE(InfoPointAt()->activeSelf());
    EXPECT_NEAR(Opacity(b), 0.9f * 15.0f / 16.0f, 1e-5f);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_FLOAT_EQ(Opacity(b), 0.9f);
    EXPECT_EQ(b._material->color().r, 0.25f);

    rig.CenterEyeAnchor()->SetPositionAndRotation({1, 1.7f, 0}, Quat::Euler(0, 90, 0));
    // A single frame is enough, as the dot takes the head's pose without smoothing.
    Step(kExactFrame);
    const Transform& point = InfoPointAt()->transform();
    test::ExpectNear(point.position(), {1 + 1.6f, 1.7f, 0}, "1.6 m ahead of the turned head");
    test::ExpectNear(point.forward(), {1, 0, 0}, "facing along the view");
    // Twice the tangent of half the angle at 1.6 m: 3.2 * tan(0.7°) is about 0.039. The factor
    // turns degrees into radians.
    const float breite = 1.6f * 2.0f * std::tan(0.7f * 0.017453292f);
    EXPECT_NEAR(breite, 0.039f, 0.0005f);
    test::ExpectNear(point.localScale, {breite, breite, breite}, "1.4° wide");
}

TEST_F(BlickpunktTest, RollsWithTheHead) {
    // A roll about the viewing axis leaves the direction alone, so the dot stays in place and only
    // its up vector tilts.
    meta::CameraRig& rig = AddRig({0, 1.6f, 0}, Quat::Euler(0, 0, 30));
    MakeGazePoint(&rig);
    RunFor(0.5, kExactFrame);
    const Transform& point = InfoPointAt()->transform();
    test::ExpectNear(point.up(), rig.CenterEyeAnchor()->up(), "up of the dot");
    test::ExpectNear(point.position(), {0, 1.6f, 1.6f}, "straight ahead");
}

TEST_F(BlickpunktTest, FadesOnRealTimeWhileTheTimeScaleIsZero) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    Blickpunkt& b = MakeGazePoint(&rig);
    engine().SetTimeScale(0.0f);
    RunFor(0.25, kExactFrame);
    EXPECT_FLOAT_EQ(Opacity(b), 0.9f);
}

TEST_F(BlickpunktTest, ABlendDurationOfZeroSwitchesAtOnce) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    Blickpunkt& b = MakeGazePoint(&rig);
    // The fade must not divide by this duration; one frame has to reach full opacity.
    b.blenddauer = 0.0f;
    Step(kExactFrame);
    EXPECT_FLOAT_EQ(Opacity(b), 0.9f);
}

TEST_F(BlickpunktTest, StaysHiddenWithoutAHeadAndShowsOnceOneIsThere) {
    Blickpunkt& b = MakeGazePoint(nullptr);
    // Four times the blend duration, so a fade that ran without a head would have finished by now.
    RunFor(1.0, kExactFrame);
    EXPECT_FALSE(InfoPointAt()->activeSelf());
    EXPECT_EQ(b._sichtbarkeit, 0.0f);
    AddMainCamera({0, 1.6f, 0});
    RunFor(0.25, kExactFrame);
    EXPECT_TRUE(InfoPointAt()->activeSelf());
    EXPECT_FLOAT_EQ(Opacity(b), 0.9f);
}

TEST_F(BlickpunktTest, WithNearTargetsOnlyAndNoMarkersItStaysHidden) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    Blickpunkt& b = MakeGazePoint(&rig);
    // A head is present, so only the lack of markers keeps the dot hidden.
    b.nurNahZielen = true;
    RunFor(1.0, kExactFrame);
    EXPECT_FALSE(InfoPointAt()->activeSelf());
    EXPECT_EQ(Opacity(b), 0.0f);
}

}  // namespace
}  // namespace obl
