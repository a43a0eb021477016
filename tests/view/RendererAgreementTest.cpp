/*
 * Draws one captured view with the software renderer and with the Vulkan renderer, then compares
 * the two pictures pixel by pixel. A Scene holds a function that fills a fresh World with a
 * panorama and panels, colliders or particles. World's capture turns that into a HeadView, which
 * both renderers get unchanged, so a difference can only come from the drawing. Compare reduces
 * the two pictures to a mean difference and a count of disagreeing pixels, and the test holds both
 * to limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/ParticleSystem.h"
#include "engine/RectTransform.h"
#include "engine/Shader.h"
#include "engine/SphereCollider.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "tests/support/EngineFixture.h"
#include "tests/view/VulkanFixture.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"
#include "view/PngFile.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::view {
namespace {

// A scene of the software renderer's tests, built on a fresh engine.
struct World {
    obl::test::EngineHarness h;
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    HeadViewCapture capture;

    // The lambda keeps a pointer to this World, so a World must stay where it was built; the test
    // keeps it as a local and hands it on by reference.
    World() {
        capture.surfaceMaterial = [this](Engine&) { return material; };
    }

    // At 360 × 180 one texel covers one degree each way. The texture is returned so that a builder
    // can paint over the fill, after which it has to call Apply again.
    std::shared_ptr<Texture2D> Picture(Color fill) {
        auto t = std::make_shared<Texture2D>(360, 180);
        t->SetPixels(std::vector<Color>(360 * 180, fill));
        t->Apply();
        material->mainTexture = t;
        return t;
    }
    SceneObject& Panel(Vec2 size, Vec3 at, Color color) {
        SceneObject& object = h.engine().CreateObject("Panel");
        object.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        RectTransform::Of(object).SetSizeDelta(size);
        object.transform().localPosition = at;
        // A thousandth in scale lets sizes be given in canvas units: a width of 1000 spans 1 unit
        // of the world.
        object.transform().localScale = {0.001f, 0.001f, 0.001f};
        object.AddComponent<Image>().color = color;
        return object;
    }
    SceneObject& Element(SceneObject& parent, Vec2 size) {
        SceneObject& object = h.engine().CreateObject("Element", &parent);
        RectTransform::Of(object).SetSizeDelta(size);
        return object;
    }
    Text& Label(SceneObject& panel, const std::string& s, Vec2 size) {
        Text& text = Element(panel, size).AddComponent<Text>();
        text.text = s;
        text.font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
        text.fontSize = 120;
        text.color = Color::White();
        text.alignment = Text::TextAnchor::MiddleCenter;
        return text;
    }
};

// The fields are filled by position in the list of scenes below, so a new field belongs at the
// end, or every entry there must change with it.
struct Scene {
    std::string name;
    std::function<void(World&)> build;
    float yaw = 0;
    float pitch = 0;
    int width = 96;
    int height = 64;
    float fieldOfView = 90.0f;
    // Texts: glyph edges are covered in sRGB by FreeType, mixed in linear light, so they differ.
    bool glyphs = false;
};

// Column 180 of 360 is straight ahead, so columns 265 to 275 lie around 270, which is yaw 90°. The
// red part has 11 rows and the green part 20, so a picture drawn upside down would not match.
void MarkAtYaw90(World& w) {
    auto t = w.Picture(Color{0.5f, 0.5f, 0.5f});
    for (int x = 265; x < 276; ++x) {
        for (int y = 85; y < 116; ++y) {
            t->SetPixel(x, y, y < 96 ? Color{1, 0, 0} : Color{0, 1, 0});
        }
    }
    t->Apply();
}

void Tint(World& w) {
    auto t = w.Picture(Color{0.9f, 0.7f, 0.3f});
    for (int x = 0; x < 360; ++x) {
        for (int y = 0; y < 180; ++y) {
            // Squares of 12 texels: texel (0, 0) sums to 0 and turns blue, texel (12, 0) sums to 1
            // and keeps the fill. The tint differs in each channel, so swapped channels would
            // show.
            if ((x / 12 + y / 12) % 2 == 0) {
                t->SetPixel(x, y, Color{0.1f, 0.2f, 0.9f});
            }
        }
    }
    t->Apply();
    w.material->SetColor("_Tint", Color{0.5f, 0.8f, 1.0f, 1});
}

void PanelOverVideo(World& w) {
    w.Picture(Color{0.8f, 0.6f, 0.4f});
    w.Panel({1000, 1000}, {0, 0, 2}, Color{0, 0, 0.2f, 0.85f}).AddComponent<CanvasGroup>().alpha = 0.5f;
    // Nearer than the first panel and only partly in front of it: seen from the eye it runs from
    // 0.07 to 0.33 in tangent, while the first ends at 0.25. Blending is thus tested both over the
    // panel and over the bare video.
    w.Panel({400, 300}, {0.3f, 0.2f, 1.5f}, Color{1, 1, 0, 0.4f});
}

void RingAtHalf(World& w) {
    w.Picture(Color::Black());
    // One unit wide at a distance of 0.5, the panel reaches a tangent of 1 on each side and just
    // fills the 90° view. Its own image is clear, so only the ring and the bar show.
    SceneObject& panel = w.Panel({1000, 1000}, {0, 0, 0.5f}, Color::Clear());
    Image& ring = w.Element(panel, {600, 600}).AddComponent<Image>();
    ring.type = Image::Type::Filled;
    ring.fillMethod = Image::FillMethod::Radial360;
    ring.color = Color::White();
    ring.fillAmount = 0.5f;
    Image& bar = w.Element(panel, {1000, 100}).AddComponent<Image>();
    bar.type = Image::Type::Filled;
    bar.fillMethod = Image::FillMethod::Horizontal;
    bar.color = Color{0, 1, 0, 1};
    bar.fillAmount = 0.3f;
}

void ClippedText(World& w) {
    w.Picture(Color{0.1f, 0.1f, 0.3f});
    // The label's box is 200 high at a font size of 120, too low for two lines, so most of the
    // words find no room.
    SceneObject& panel = w.Panel({1000, 1000}, {0, 0, 1}, Color::Clear());
    w.Label(panel, "Eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf", {1000, 200});
}

void PanelBehindTheHead(World& w) {
    w.Picture(Color::White());
    // Black on a white surround: if a renderer mirrored this panel from behind the eye to the
    // front, it would darken the view.
    w.Panel({3000, 3000}, {0, 0, -0.5f}, Color::Black());
    // Reaching from beside the head to far ahead: clipped where it passes the eye.
    SceneObject& side = w.Panel({4000, 1000}, {0.6f, 0, 0.5f}, Color{0.2f, 0.4f, 0.9f, 1});
    // The turn lays the 4000 units of width along the z axis, from 1.5 behind the eye to 2.5 ahead
    // of it, at 0.6 to the side.
    side.transform().localRotation = Quat::Euler(0, 90, 0);
}

// A panel turned every way: each of its edges crosses the pixels at an angle.
void PanelAtAnAngle(World& w) {
    w.Picture(Color::White());
    SceneObject& panel = w.Panel({900, 600}, {0, 0, 2}, Color{0.1f, 0.2f, 0.6f, 1});
    panel.transform().localRotation = Quat::Euler(15, 25, 20);
}

void Volumes(World& w) {
    w.Picture(Color{0.3f, 0.3f, 0.3f});
    // These objects carry a collider and no Image, so whatever is seen of them has to come from
    // the collider's shape.
    SceneObject& ball = w.h.engine().CreateObject("Ball");
    ball.transform().localPosition = {-0.5f, 0, 3};
    ball.AddComponent<SphereCollider>().radius = 0.5f;
    SceneObject& box = w.h.engine().CreateObject("Box");
    box.transform().localPosition = {0.7f, -0.2f, 2.5f};
    box.transform().localRotation = Quat::Euler(20, 35, 0);
    box.AddComponent<BoxCollider>().size = {0.6f, 0.4f, 0.5f};
}

void Particles(World& w) {
    w.Picture(Color{0.05f, 0.05f, 0.1f});
    SceneObject& flame = w.h.engine().CreateObject("Flammen");
    flame.transform().localPosition = {0, 0, 2};
    auto& burst = flame.AddComponent<ParticleSystem>();
    burst.startSpeed = 0.6f;
    burst.startSize = 0.15f;
    burst.duration = 2.0f;
    burst.Play();
    // Particles exist only once time has passed. 0.3 s lies well within the duration of 2 s, and
    // as the scene is captured once, both renderers draw the same particles.
    w.h.RunFor(0.3);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Scene's namespace;
// failures then print the name instead of the raw bytes.
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

std::string SceneName(const ::testing::TestParamInfo<Scene>& info) { return info.param.name; }

// WithParamInterface adds only the parameter, since VulkanTest already brings in the one
// ::testing::Test base a fixture may have.
class RendererAgreementTest : public test::VulkanTest, public ::testing::WithParamInterface<Scene> {};

struct Difference {
    double mean = 0;   // per channel, of pixels away from glyph edges
    int disagree = 0;  // pixels one renderer draws a shape on and the other not
};

// Pixels next to a strong change in the software picture lie on a glyph's edge.
bool NearEdge(const RgbaImage& a, int x, int y) {
    // Sums of three channels run from 0 to 765. Starting at the opposite ends lets the first
    // neighbour set both bounds.
    int lo = 255 * 3, hi = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = std::clamp(x + dx, 0, a.width - 1);
            const int yy = std::clamp(y + dy, 0, a.height - 1);
            const std::uint8_t* p = &a.rgba[(static_cast<std::size_t>(yy) * a.width + xx) * 4];
            const int sum = p[0] + p[1] + p[2];
            lo = std::min(lo, sum);
            hi = std::max(hi, sum);
        }
    }
    // A step of 20 in each channel sums to 60 and is no edge yet; a step of 21 gives 63 and is
    // one.
    return hi - lo > 60;
}

// Both pictures must have the same size, which the caller asserts beforehand, because b is read at
// a's indices. Edges are sought in a, so the software picture goes first. Alpha is not compared.
Difference Compare(const RgbaImage& a, const RgbaImage& b, bool glyphs) {
    Difference d;
    long total = 0;
    long counted = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (glyphs && NearEdge(a, x, y)) {
                continue;
            }
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(a.rgba[i + c] - b.rgba[i + c]);
                total += diff;
                worst = std::max(worst, diff);
            }
            counted += 3;
            // One channel is enough: differences of 41, 0 and 0 count as a disagreement although
            // they average below 14.
            d.disagree += worst > 40 ? 1 : 0;
        }
    }
    d.mean = counted ? static_cast<double>(total) / static_cast<double>(counted) : 0.0;
    return d;
}

TEST_P(RendererAgreementTest, BothRenderersDrawTheSamePicture) {
    const Scene& scene = GetParam();
    World world;
    scene.build(world);
    // The same rotation goes into the capture and into the eye below; the Vulkan renderer takes
    // its view from the eye, so the two must agree.
    const Quat rotation = Quat::Euler(-scene.pitch, scene.yaw, 0);
    const HeadView view = world.capture.Capture(world.h.engine(), Vec3::Zero(), rotation);
    HeadViewRenderer software({scene.width, scene.height, scene.fieldOfView, 2});
    const RgbaImage expected = software.Render(view);
    VulkanHeadViewRenderer gpu(ctx());
    ASSERT_TRUE(gpu.ready()) << gpu.error();
    const EyeView eye{Vec3::Zero(), rotation, Fov::Symmetric(scene.width, scene.height, scene.fieldOfView)};
    const RgbaImage seen = gpu.ReadBack(view, eye, scene.width, scene.height);
    // A failed ReadBack gives an empty picture, which stops the test here before Compare would
    // index into it.
    ASSERT_EQ(seen.rgba.size(), expected.rgba.size()) << gpu.error();
    const Difference d = Compare(expected, seen, scene.glyphs);
    // To look at both pictures side by side.
    if (const char* dir = std::getenv("OBL_TEST_PICTURES")) {
        (void)PngFile::Write(expected, std::string(dir) + "/" + scene.name + "-sw.png");
        (void)PngFile::Write(seen, std::string(dir) + "/" + scene.name + "-vk.png");
    }
    // The mean allows small rounding differences spread over the picture, while the count catches
    // a shape that is shifted or absent in a few pixels, which a mean would hide.
    EXPECT_LE(d.mean, 2.0);
    EXPECT_EQ(d.disagree, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RendererAgreementTest,
                         ::testing::Values(Scene{"MarkAtYaw90", MarkAtYaw90, 90, 5},
                                           Scene{"MarkSeenFromBehind", MarkAtYaw90, -90, -30},
                                           Scene{"Tint", Tint, 30, 15}, Scene{"PanelOverVideo", PanelOverVideo, 8, 4},
                                           Scene{"RingAtHalf", RingAtHalf, 0, 0, 101, 101},
                                           Scene{"ClippedText", ClippedText, 0, 0, 201, 120, 90.0f, true},
                                           Scene{"PanelBehindTheHead", PanelBehindTheHead},
                                           Scene{"PanelEdgesAtAnAngle", PanelAtAnAngle, 0, 0, 120, 90},
                                           Scene{"Volumes", Volumes, 5, -3, 128, 96},
                                           Scene{"Particles", Particles, 0, 0, 96, 96}),
                         SceneName);

}  // namespace
}  // namespace obl::view
