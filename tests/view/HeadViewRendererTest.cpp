/*
 * Builds small scenes, renders what a head at the origin sees of them and checks the pixels. The
 * fixture holds the engine, the material of the surrounding picture and the capture. A test sets
 * up its scene with Picture, Panel and Element, then Render captures the engine's state as a
 * HeadView and draws it into an image that At and Lit read, so a change to the scene shows after
 * the next Render. Expected positions follow from the 90° field: at d metres the view is 2d metres
 * wide, so a 1 m panel at 2 m fills a quarter of it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/RectTransform.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"
#include "engine/SphereCollider.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "tests/support/EngineFixture.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"
#include "view/LinearLight.h"

namespace obl::view {
namespace {

// Odd, so that one pixel, number 20, has its centre exactly on the line of sight; the tests read
// it as kView / 2.
constexpr int kView = 41;

struct Rgb {
    int r, g, b;
};

class HeadViewRendererTest : public ::testing::Test {
protected:
    HeadViewRendererTest() {
        material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
        // Returns whatever the member holds when the capture asks, so a test may change texture or
        // tint between renders. The callback keeps `this`, so it must not outlive the fixture.
        capture.surfaceMaterial = [this](Engine&) { return material; };
    }

    // A 360 x 180 picture (one pixel per degree) in one colour.
    std::shared_ptr<Texture2D> Picture(Color fill) {
        auto t = std::make_shared<Texture2D>(360, 180);
        std::vector<Color> pixels(360 * 180, fill);
        t->SetPixels(pixels);
        t->Apply();
        // Replaces the picture of an earlier call; the texture is also returned so that a test can
        // paint marks into it.
        material->mainTexture = t;
        return t;
    }

    // A world-space canvas of `size` canvas units (1 mm each) centred `metres` ahead.
    SceneObject& Panel(Vec2 size, float metres, Color color) {
        SceneObject& object = h.engine().CreateObject("Panel");
        object.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        RectTransform::Of(object).SetSizeDelta(size);
        object.transform().localPosition = {0, 0, metres};
        // One canvas unit becomes 1 mm, so a size of 1000 is 1 m. Elements below the panel inherit
        // this scale.
        object.transform().localScale = {0.001f, 0.001f, 0.001f};
        object.AddComponent<Image>().color = color;
        return object;
    }

    // An empty child of a panel, to which the caller adds the Image or Text under test.
    SceneObject& Element(SceneObject& parent, Vec2 size) {
        SceneObject& object = h.engine().CreateObject("Element", &parent);
        RectTransform::Of(object).SetSizeDelta(size);
        return object;
    }

    // Draws the scene as it is now; the result stays valid until the next call overwrites `image`.
    // The renderer is made anew each time, so nothing carries over from one render to the next.
    const RgbaImage& Render(float yaw = 0, float pitch = 0, int size = kView) {
        HeadViewRenderer renderer({size, size, 90.0f, 2});
        view = capture.Capture(h.engine(), Vec3::Zero(), Quat::Euler(-pitch, yaw, 0));
        image = renderer.Render(view);
        return image;
    }

    // Row 0 is the top of the view. Coordinates are not checked and must lie inside the last
    // rendered image.
    Rgb At(int x, int y) const {
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Counts bright pixels in columns x0 to x1 - 1 and rows y0 to y1 - 1. The channels must add up
    // to more than 300, so a pure red or blue pixel, 255 at most, does not count; two tests below
    // rely on that.
    int Lit(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgb c = At(x, y);
                n += (c.r + c.g + c.b) > 300 ? 1 : 0;
            }
        }
        return n;
    }

    // Declared first, so the engine is destroyed after the material, capture and view that were
    // used with it.
    test::EngineHarness h;
    std::shared_ptr<Material> material;
    HeadViewCapture capture;
    HeadView view;
    RgbaImage image;
};

TEST_F(HeadViewRendererTest, MarkAtYaw90IsAheadOnlyWhenLookingThereAndUpright) {
    auto t = Picture(Color{0.5f, 0.5f, 0.5f});
    // Red at yaw 90°, pitch 0; green above it at pitch +20°. Rows count from the bottom.
    for (int x = 265; x < 276; ++x) {
        // Column 270 is the middle of the mark: the picture's centre column 180 lies at yaw 0, and
        // 90 columns further is yaw 90°. Rows 85 to 95 surround the horizon at row 90.
        for (int y = 85; y < 96; ++y) {
            t->SetPixel(x, y, Color{1, 0, 0});
        }
        for (int y = 105; y < 116; ++y) {
            t->SetPixel(x, y, Color{0, 1, 0});
        }
    }
    t->Apply();
    struct Case {
        float yaw;
        bool markAhead;
    };
    // 450° is a full turn plus 90° and must show the same as 90°.
    for (const Case& c : {Case{90, true}, Case{0, false}, Case{-90, false}, Case{180, false}, Case{450, true}}) {
        SCOPED_TRACE(c.yaw);
        Render(c.yaw);
        const Rgb centre = At(kView / 2, kView / 2);
        // Comparing two booleans checks both directions: the mark has to appear where it is
        // expected and stay away elsewhere.
        EXPECT_EQ(centre.r > 200 && centre.g < 60, c.markAhead);
        if (c.markAhead) {
            // 90° across 41 pixels: 20° up is about 9 pixels above the centre.
            const Rgb above = At(kView / 2, kView / 2 - 9);
            // In perspective, 9 pixels off the centre is atan(9 / 20.5), about 24°, which is still
            // inside the green rows 105 to 115, that is 15° to 26° up.
            EXPECT_GT(above.g, 200);
            EXPECT_LT(above.r, 60);
            const Rgb below = At(kView / 2, kView / 2 + 9);
            // The same angle downwards meets the plain grey, 0.5 or 128; an upside-down picture
            // would show green here.
            EXPECT_NEAR(below.g, 128, 3);
        }
    }
}

TEST_F(HeadViewRendererTest, TintMultipliesThePicture) {
    Picture(Color::White());
    struct Case {
        Color tint;
        int expected;
    };
    // The picture is white, so the tint itself comes out: 0.5 gives 128.
    for (const Case& c : {Case{Color::Black(), 0}, Case{Color{0.5f, 0.5f, 0.5f, 1}, 128}, Case{Color::White(), 255}}) {
        material->SetColor("_Tint", c.tint);
        Render();
        // 97 pixels are two rows and 15 columns, so the 18 samples spread over the whole view and
        // each falls in a different column.
        for (int i = 0; i < kView * kView; i += 97) {
            const Rgb p = At(i % kView, i / kView);
            EXPECT_NEAR(p.r, c.expected, 1);
            EXPECT_NEAR(p.b, c.expected, 1);
        }
    }
}

TEST_F(HeadViewRendererTest, PanelOpacityAndGroupAlphaBlendOverTheVideo) {
    Picture(Color::White());
    SceneObject& panel = Panel({1000, 1000}, 2.0f, Color{0, 0, 0, 0.85f});
    Render();
    // Mixed in linear light: 0.15 of white is sRGB 108 (not 255 × 0.15 = 38).
    EXPECT_NEAR(At(kView / 2, kView / 2).r, 108, 1);
    // The panel is 1 m wide and the view 4 m at this distance, so the corner shows the picture
    // untouched.
    EXPECT_EQ(At(0, 0).r, 255);
    // The group's alpha multiplies the panel's own: 0.85 × 0.5 = 0.425.
    panel.AddComponent<CanvasGroup>().alpha = 0.5f;
    Render();
    EXPECT_NEAR(At(kView / 2, kView / 2).r, 200, 1);  // 1 − 0.425 of white
}

TEST_F(HeadViewRendererTest, PanelBehindTheHeadIsNotDrawn) {
    Picture(Color::White());
    struct Case {
        float z;
        bool seen;
    };
    for (const Case& c : {Case{2.0f, true}, Case{-2.0f, false}, Case{0.5f, true}, Case{-0.5f, false}}) {
        SCOPED_TRACE(c.z);
        SceneObject& panel = Panel({3000, 3000}, c.z, Color::Black());
        Render();
        // Everything is lit while the white picture stands alone; a black panel that is drawn
        // lowers the count. At 2 m it covers part of the view, at 0.5 m all of it.
        EXPECT_EQ(Lit(0, 0, kView, kView) < kView * kView, c.seen);
        // The cases alternate between ahead and behind, so a panel left over from one case would
        // darken the next.
        h.engine().Destroy(panel);
        h.Step();
    }
}

TEST_F(HeadViewRendererTest, DwellRingAtHalfCoversHalfItsCircleFromTheBottomClockwise) {
    Picture(Color::Black());
    SceneObject& panel = Panel({1000, 1000}, 0.5f, Color::Clear());
    Image& ring = Element(panel, {600, 600}).AddComponent<Image>();
    ring.type = Image::Type::Filled;
    // No fill origin is set, so the test also pins the default start at the bottom.
    ring.fillMethod = Image::FillMethod::Radial360;
    ring.color = Color::White();
    ring.fillAmount = 1.0f;
    constexpr int kSize = 101;
    Render(0, 0, kSize);
    const int full = Lit(0, 0, kSize, kSize);
    // 0.6 m of the 1 m seen at this distance is about 60 pixels a side, some 3600 in all. Later
    // limits derive from `full`, so the test stops here if the whole ring is missing.
    ASSERT_GT(full, 3000);
    ring.fillAmount = 0.5f;
    Render(0, 0, kSize);
    // The tolerance of 2 % leaves room for pixels cut by the edge of the fill.
    EXPECT_NEAR(Lit(0, 0, kSize, kSize), full / 2, full / 50);
    // From the bottom clockwise on screen: bottom → left → top.
    EXPECT_GT(Lit(0, 0, kSize / 2, kSize), full / 2 - full / 50);
    // Column 50 is in neither half's count, because the edge of the fill runs through it.
    EXPECT_EQ(Lit(kSize / 2 + 1, 0, kSize, kSize), 0);
    ring.fillAmount = 0.0f;
    Render(0, 0, kSize);
    EXPECT_EQ(Lit(0, 0, kSize, kSize), 0);
}

TEST_F(HeadViewRendererTest, HorizontalFillShowsTheProgressFromTheLeft) {
    Picture(Color::Black());
    SceneObject& panel = Panel({1000, 1000}, 0.5f, Color::Clear());
    Image& bar = Element(panel, {1000, 200}).AddComponent<Image>();
    bar.type = Image::Type::Filled;
    bar.fillMethod = Image::FillMethod::Horizontal;
    bar.fillOrigin = 0;
    bar.fillAmount = 0.25f;
    Render();
    // The bar spans the view's 1 m at 0.5 m; a quarter ends near pixel 10.
    EXPECT_EQ(Lit(0, 16, 9, 25), 9 * 9);
    // A quarter of 41 pixels is 10.25, so the bar's end may touch columns 9 to 11, which neither
    // check looks at.
    EXPECT_EQ(Lit(12, 0, kView, kView), 0);
}

// Adds a label on a transparent panel before a black picture, so every lit pixel comes from the
// text.
class TextRenderTest : public HeadViewRendererTest {
protected:
    // Text of 1000 × 200 units centred 1 m ahead: in a 201 pixel view at 90°, pixels 50..150 across, 90..110 high.
    Text& Label(const std::string& s, Vec2 size = {1000, 200}) {
        Picture(Color::Black());
        SceneObject& panel = Panel({1000, 1000}, 1.0f, Color::Clear());
        Text& text = Element(panel, size).AddComponent<Text>();
        text.text = s;
        text.font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
        // 120 units are about 12 pixels in the 201 pixel view. A rectangle 200 units high has room
        // for one such line but not for two.
        text.fontSize = 120;
        text.color = Color::White();
        text.alignment = Text::TextAnchor::MiddleCenter;
        return text;
    }
};

TEST_F(TextRenderTest, GlyphsAreDrawnInsideTheirRectangleOnly) {
    Label("Ja Nein");
    constexpr int kSize = 201;
    Render(0, 0, kSize);
    const int x0 = 50, x1 = 151, y0 = 90, y1 = 111;
    EXPECT_GT(Lit(x0, y0, x1, y1), 40);
    // Equal counts for the whole view and the rectangle mean that nothing was lit outside it; the
    // check before makes sure there is text at all.
    EXPECT_EQ(Lit(0, 0, kSize, kSize), Lit(x0, y0, x1, y1));
}

TEST_F(TextRenderTest, TruncatedLinesAndTextWithoutFontAreNotDrawn) {
    Text& text = Label("Eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf", {1000, 200});
    constexpr int kSize = 201;
    Render(0, 0, kSize);
    const int x0 = 50, x1 = 151, y0 = 90, y1 = 111;
    EXPECT_GT(Lit(x0, y0, x1, y1), 0);
    EXPECT_EQ(Lit(0, 0, kSize, kSize), Lit(x0, y0, x1, y1));
    // With overflow allowed the same text reaches beyond the rectangle, which shows that there
    // were more lines and that truncation had held them back.
    text.verticalOverflow = Text::VerticalWrapMode::Overflow;
    Render(0, 0, kSize);
    EXPECT_GT(Lit(0, 0, kSize, kSize), Lit(x0, y0, x1, y1));
    // A text without a font draws nothing, and rendering it must still work.
    text.font = nullptr;
    Render(0, 0, kSize);
    EXPECT_EQ(Lit(0, 0, kSize, kSize), 0);
}

TEST_F(TextRenderTest, RichTextColourReachesThePixels) {
    Label("<color=#FF0000>Rot</color>");
    constexpr int kSize = 201;
    Render(0, 0, kSize);
    int red = 0;
    for (int y = 90; y < 111; ++y) {
        for (int x = 50; x < 151; ++x) {
            const Rgb c = At(x, y);
            red += c.r > 150 && c.g < 40 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 20);
    // Red alone stays below Lit's threshold, so any lit pixel would be text left in the label's
    // white.
    EXPECT_EQ(Lit(0, 0, kSize, kSize), 0);
}

TEST_F(HeadViewRendererTest, ObjectsWithAColliderAreShownAsShadedVolumes) {
    Picture(Color::Black());
    SceneObject& ball = h.engine().CreateObject("Ball");
    ball.transform().localPosition = {0, 0, 3};
    // The object has no renderer, so the collider is all there is to draw. At 3 m its radius
    // covers about 3 pixels, far from column 0, which is checked below.
    ball.AddComponent<SphereCollider>().radius = 0.5f;
    Render();
    const Rgb centre = At(kView / 2, kView / 2);
    EXPECT_GT(centre.r, 40);
    EXPECT_EQ(At(0, kView / 2).r, 0);
}

TEST_F(HeadViewRendererTest, QuadMeshesShowTheirMaterialAndNotTheirCollider) {
    Picture(Color::Black());
    SceneObject& quad = MeshRenderer::CreateQuad(h.engine(), "Marke");
    quad.transform().localPosition = {0, 0, 2};
    auto look = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    look->SetColor(Color{0, 0, 1});
    quad.GetComponent<MeshRenderer>()->sharedMaterial = look;
    Render();
    EXPECT_GT(At(kView / 2, kView / 2).b, 250);
    // A shaded volume like the one drawn for a bare collider would bring red into this pixel.
    EXPECT_EQ(At(kView / 2, kView / 2).r, 0);
    // Pure blue does not count as lit, so this finds anything brighter or whiter anywhere in the
    // view.
    EXPECT_EQ(Lit(0, 0, kView, kView), 0);
    quad.SetActive(false);
    Render();
    EXPECT_EQ(At(kView / 2, kView / 2).b, 0);
}

TEST_F(HeadViewRendererTest, APlayingBurstGlowsUntilItEnds) {
    Picture(Color::Black());
    SceneObject& flame = h.engine().CreateObject("Flammen");
    flame.transform().localPosition = {0, 0, 2};
    auto& burst = flame.AddComponent<ParticleSystem>();
    // Without speed and gravity the particles stay where they start, so the place and size of the
    // spot are known.
    burst.startSpeed = 0.0f;
    burst.gravity = Vec3::Zero();
    burst.startSize = 0.2f;
    burst.duration = 1.0f;
    Render();
    EXPECT_EQ(At(kView / 2, kView / 2).r, 0);
    burst.Play();
    Render();
    // All particles at the origin: one bright orange spot ahead, in its own colour, and nothing around it.
    const Rgb centre = At(kView / 2, kView / 2);
    EXPECT_GT(centre.r, 240);
    EXPECT_NEAR(centre.g, 153, 15);
    EXPECT_LT(centre.b, 50);
    // 0.2 m at 2 m is about 2 pixels wide; columns 17 to 23 are left free for it and its soft
    // edge.
    EXPECT_EQ(Lit(0, 0, kView / 2 - 3, kView), 0);
    EXPECT_EQ(Lit(kView / 2 + 4, 0, kView, kView), 0);
    // Runs past the duration of 1 s, after which the burst must be gone.
    h.RunFor(1.1);
    Render();
    EXPECT_EQ(At(kView / 2, kView / 2).r, 0);
}

// The video player's object turns its picture: a mark at the picture's
// centre column lies ahead of an unturned player and behind a turned one.
TEST_F(HeadViewRendererTest, TheSurfaceTurnsWithItsPlayersObject) {
    // Picture is not called here: the image reaches the view through the player's target texture.
    auto video = std::make_shared<RenderTexture>(360, 180);
    std::vector<std::uint8_t> rgba(360 * 180 * 4, 0);
    // The mark is centred on column 180, yaw 0, and on the horizon, so it lies ahead whichever end
    // the rows are counted from.
    for (int y = 85; y < 96; ++y) {
        for (int x = 175; x < 186; ++x) {
            rgba[(static_cast<std::size_t>(y) * 360 + x) * 4] = 255;
        }
    }
    // Starts at the first alpha byte and makes every pixel opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    ASSERT_TRUE(video->SwapPixels(rgba));
    SceneObject& object = h.engine().CreateObject("Spieler");
    object.AddComponent<VideoPlayer>().targetTexture = video;
    struct Case {
        float turn;
        float yaw;
        bool markAhead;
    };
    for (const Case& c :
         {Case{0, 0, true}, Case{0, 180, false}, Case{180, 0, false}, Case{180, 180, true}, Case{90, 90, true}}) {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn << " yaw " << c.yaw);
        object.transform().localRotation = Quat::AngleAxis(c.turn, Vec3::Up());
        Render(c.yaw);
        // What counts is the yaw minus the turn: 180 - 180 and 90 - 90 both give 0, the marked
        // column.
        EXPECT_EQ(At(kView / 2, kView / 2).r > 200, c.markAhead);
    }
}

// A panel's edge seen at an angle runs through pixels it partly covers:
// they take a share of its colour instead of all or nothing.
TEST_F(HeadViewRendererTest, PanelEdgesAtAnAngleAreSmoothed) {
    Picture(Color::Black());
    SceneObject& panel = Panel({2000, 2000}, 2.0f, Color::White());
    // Turning about the line of sight keeps the panel facing the head while its edges cut the
    // pixel rows at 30° and 60°; upright edges could fall exactly between pixels.
    panel.transform().localRotation = Quat::AngleAxis(30.0f, Vec3::Forward());
    constexpr int kSize = 101;
    Render(0, 0, kSize);
    int partial = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
        const int r = At(i % kSize, i / kSize).r;
        // Counts values clearly between the black picture and the white panel.
        partial += r > 20 && r < 235 ? 1 : 0;
    }
    // Four edges of about 50 pixels each, nearly every pixel on them partly covered.
    EXPECT_GT(partial, 150);
    // Inside and far outside stay whole.
    EXPECT_EQ(At(kSize / 2, kSize / 2).r, 255);
    EXPECT_EQ(At(0, 0).r, 0);
}

// The gaze dot floats in front of the marker it rests on: drawn after it,
// its centre shows its own colour at its opacity, whatever lies behind.
TEST_F(HeadViewRendererTest, ANearQuadMeshCoversAFartherCanvasBehindIt) {
    const Color dot{0.25f, 0.6f, 1.0f, 0.9f};
    // Two backgrounds show that what lies behind still comes through in the right share.
    for (const Color background : {Color::Black(), Color::White()}) {
        SCOPED_TRACE(background.r);
        Picture(background);
        SceneObject& marker = Panel({400, 400}, 3.0f, Color{1, 1, 1, 0.8f});
        SceneObject& quad = MeshRenderer::CreateQuad(h.engine(), "Blickpunkt");
        quad.transform().localPosition = {0, 0, 1.6f};
        quad.transform().localScale = {0.3f, 0.3f, 0.3f};
        auto look = std::make_shared<Material>(Shader::Find("Unlit/Transparent"));
        look->SetColor(dot);
        quad.GetComponent<MeshRenderer>()->sharedMaterial = look;
        Render();
        const Rgb centre = At(kView / 2, kView / 2);
        // Blended in linear light: behind the dot the marker's white at 0.8
        // over the background, over that the dot's colour at its opacity.
        const LinearLight& light = LinearLight::Get();
        const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
        const float behind = light.Linear(255) * 0.8f + light.Linear(byte(background.r)) * 0.2f;
        const auto expected = [&](float c) {
            // For red over black, 0.25 is 0.051 in linear light; 0.051 × 0.9 + 0.8 × 0.1 = 0.126,
            // which encodes to about 100. Were the marker drawn over the dot, red would be above
            // 230.
            return light.Encoded(light.Linear(byte(c)) * dot.a + behind * (1 - dot.a));
        };
        EXPECT_NEAR(centre.r, expected(dot.r), 3);
        EXPECT_NEAR(centre.g, expected(dot.g), 3);
        EXPECT_NEAR(centre.b, expected(dot.b), 3);
        // Both objects must be gone before the second background, or they would stack with the new
        // pair.
        h.engine().Destroy(marker);
        h.engine().Destroy(quad);
        h.Step();
    }
}

TEST_F(HeadViewRendererTest, ThreadCountDoesNotChangeThePicture) {
    Picture(Color{0.2f, 0.4f, 0.6f});
    Panel({500, 500}, 2.0f, Color{1, 1, 0, 0.5f});
    // Captured once and given to both renderers, so the number of threads is all that differs.
    view = capture.Capture(h.engine(), Vec3::Zero(), Quat::Euler(0, 10, 0));
    HeadViewRenderer one({64, 48, 100.0f, 1});
    HeadViewRenderer four({64, 48, 100.0f, 4});
    // Compared byte for byte, without tolerance; the half-transparent panel brings blending into
    // the comparison.
    EXPECT_EQ(one.Render(view).rgba, four.Render(view).rgba);
}

}  // namespace
}  // namespace obl::view
