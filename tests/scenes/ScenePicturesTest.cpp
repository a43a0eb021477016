// The scenes' own pictures as the head view shows them: a dwell ring fills
// as a ring, with nothing in its hole, and an info marker is a light disc
// in a dark rim that shows on bright and on dark video alike.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Image.h"
#include "engine/SceneObject.h"
#include "scenes/GeneratedPictures.h"
#include "scenes/SceneParts.h"
#include "tests/support/EngineFixture.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"

namespace obl::scenes {
namespace {

constexpr int kView = 121;

class ScenePicturesTest : public test::EngineTest {
protected:
    // A canvas of 300 × 300 mm a metre ahead, clear, with `background` behind it.
    SceneObject& Canvas() {
        SceneObject& canvas = WorldCanvas(engine(), "Tafel", Root(), {0.0f, 0.0f, 1.0f}, {300.0f, 300.0f});
        canvas.GetComponent<Image>()->color = Color::Clear();
        return canvas;
    }
    SceneObject& Root() { return engine().CreateObject("Wurzel"); }

    void Render(Color background) {
        // An empty world is sky and floor; a panel far behind sets the background.
        SceneObject& wall = WorldCanvas(engine(), "Wand", Root(), {0.0f, 0.0f, 5.0f}, {20000.0f, 20000.0f});
        wall.GetComponent<Image>()->color = background;
        view::HeadViewRenderer renderer({kView, kView, 60.0f, 1});
        image = renderer.Render(capture.Capture(engine(), Vec3::Zero(), Quat::Identity()));
        engine().Destroy(wall);
        Step();
    }
    /// The red channel at a point given in canvas millimetres from the centre (x right, y up).
    int At(float x, float y) const {
        // 60° across 121 pixels at 1 m: 2·tan(30°) m over 121 pixels.
        const float perMetre = kView / (2.0f * std::tan(30.0f * kDeg2Rad));
        const int px = static_cast<int>(std::lround(kView / 2.0f + x / 1000.0f * perMetre - 0.5f));
        const int py = static_cast<int>(std::lround(kView / 2.0f - y / 1000.0f * perMetre - 0.5f));
        return image.rgba[(static_cast<std::size_t>(py) * kView + px) * 4];
    }

    view::HeadViewCapture capture;
    view::RgbaImage image;
};

TEST_F(ScenePicturesTest, ARingHalfFilledIsHalfARingWithNothingInItsHole) {
    Image& ring = Ring(engine(), Canvas(), {{0.0f, 0.0f}, {200.0f, 200.0f}});
    ring.color = Color::White();
    ring.fillAmount = 0.5f;
    Render(Color::Black());
    const float middle = 100.0f * (1.0f + kRingHole) / 2.0f;  // halfway across the ring's band
    struct Point {
        float x, y;
        bool lit;
    };
    // From the bottom clockwise on screen: the left half.
    for (const Point& p :
         {Point{-middle, 0, true}, Point{0, -middle + 1, true}, Point{0, middle - 1, true}, Point{middle, 0, false},
          Point{0, 0, false}, Point{-30, 20, false}, Point{-60, 0, false}, Point{-105, 0, false}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(At(p.x, p.y) > 128, p.lit);
    }
}

TEST_F(ScenePicturesTest, TheInfoMarkerIsALightDiscInADarkRimOnBrightAndDarkVideo) {
    SceneObject& canvas = Canvas();
    Image& marker = *canvas.GetComponent<Image>();
    marker.color = Color::White();
    marker.sprite = MarkerPicture();
    for (const Color background : {Color::White(), Color::Black()}) {
        SCOPED_TRACE(background.r);
        Render(background);
        EXPECT_GT(At(0, 0), 230) << "centre";
        EXPECT_LT(At(-135, 0), 60) << "rim";
        EXPECT_LT(At(0, 135), 60) << "rim";
        // The corners outside the disc show what lies behind.
        EXPECT_NEAR(At(-145, 145), 255 * background.r, 3) << "corner";
    }
}

}  // namespace
}  // namespace obl::scenes
