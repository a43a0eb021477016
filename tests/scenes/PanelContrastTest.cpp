// Every text on a panel whose look is ours reads over the brightest video:
// the worst case is a white frame behind the panel, which the backing's
// layers darken as the renderers blend them, in linear light. Body text
// needs 7:1 against what lies behind it, a tile's heading 4.5:1 (large text).
// Computed from the scenes as they are built, so a lighter panel or a
// brighter tile picture fails here before a visitor squints at it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/Meldungstafel.h"
#include "scenes/BuildScenes.h"
#include "stoves/GameManager.h"
#include "tests/scenes/OfflineBuildScenes.h"
#include "tests/support/EngineFixture.h"
#include "view/LinearLight.h"

namespace obl::scenes {
namespace {

constexpr float kBody = 7.0f;
constexpr float kLargeText = 4.5f;

struct PanelText {
    const char* what;
    const char* scene;
    /// The text's object: a scene object's name, then a path below it.
    const char* text;
    /// What lies behind the text, from the video up: objects named like
    /// `text`, each with an Image (a picture drawn at its colour times
    /// white, the worst a picture can be).
    std::vector<const char*> backing;
    float minimum;
};

float Luminance(Color c) {
    using view::SrgbToLinear;
    return 0.2126f * SrgbToLinear(c.r) + 0.7152f * SrgbToLinear(c.g) + 0.0722f * SrgbToLinear(c.b);
}

/// `over` (linear light) seen through `c` at its opacity.
float Blend(float over, Color c) { return c.a * Luminance(c) + (1.0f - c.a) * over; }

float Contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

SceneObject* Find(Engine& e, const std::string& path) {
    const std::size_t slash = path.find('/');
    SceneObject* root = e.FindObject(path.substr(0, slash));
    if (!root || slash == std::string::npos) {
        return root;
    }
    return root->FindChild(path.substr(slash + 1));
}

class PanelContrastTest : public test::EngineTest, public ::testing::WithParamInterface<PanelText> {
protected:
    PanelContrastTest() { AddOfflineBuildScenes(engine()); }

    LogCapture log;
};

TEST_P(PanelContrastTest, HoldsItsContrastOverAWhiteVideoFrame) {
    const PanelText& p = GetParam();
    engine().LoadSceneImmediately(*engine().BuildIndexOf(p.scene));
    SceneObject* object = Find(engine(), p.text);
    ASSERT_NE(object, nullptr) << p.text;
    const Text* text = object->GetComponent<Text>();
    ASSERT_NE(text, nullptr) << p.text;

    float behind = 1.0f;
    for (const char* layer : p.backing) {
        SceneObject* backing = Find(engine(), layer);
        ASSERT_NE(backing, nullptr) << layer;
        ASSERT_NE(backing->GetComponent<Image>(), nullptr) << layer;
        behind = Blend(behind, backing->GetComponent<Image>()->color);
    }
    EXPECT_GE(Contrast(Blend(behind, text->color), behind), p.minimum) << p.what;
}

INSTANTIATE_TEST_SUITE_P(
    OwnPanels, PanelContrastTest,
    ::testing::Values(
        PanelText{"question", "Start", "FrageWurzel/FrageText", {"FrageWurzel"}, kBody},
        PanelText{"countdown", "Start", "FrageWurzel/RestzeitFeld", {"FrageWurzel"}, kBody},
        PanelText{
            "yes label", "Start", "FrageWurzel/JaKnopf/Beschriftung", {"FrageWurzel", "FrageWurzel/JaKnopf"}, kBody},
        PanelText{"selection title", "Start", "AuswahlWurzel/AuswahlTitel", {"AuswahlWurzel"}, kBody},
        PanelText{"school tile over its picture",
                  "Start",
                  "ErlebnisSchule/Beschriftung",
                  {"AuswahlWurzel", "ErlebnisSchule", "ErlebnisSchule/Standbild"},
                  kLargeText},
        PanelText{"info panel heading", "Schule", "Tafel 1-1/Ueberschrift", {"Tafel 1-1"}, kBody},
        PanelText{"info panel description", "Schule", "Tafel 1-1/Beschreibung", {"Tafel 1-1"}, kBody},
        PanelText{"quiz question", "Oefen", "Quiz1/Quiz1Frage", {"Quiz1"}, kBody},
        PanelText{"quiz answer", "Oefen", "Quiz2Answer3/Beschriftung", {"Quiz2", "Quiz2Answer3"}, kBody},
        PanelText{"hourglass", "Oefen", "Sanduhr/SanduhrText", {"Sanduhr"}, kBody}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The stoves' stage failure is built while the sequence runs, on the
// message panel with the sequence's own backing.
TEST(StageFailurePanelContrastTest, HoldsBodyTextContrastOverAWhiteVideoFrame) {
    test::EngineHarness harness;
    const auto teile =
        Meldungstafel::Build(harness.engine(), "Oefen_Meldung", nullptr, GameManager::kDropoutPanelPlacement.opacity);
    ASSERT_TRUE(teile);
    const SceneObject* panel = harness.engine().FindObject("Oefen_Meldung")->FindChild("Panel");
    ASSERT_NE(panel, nullptr);
    const float behind = Blend(1.0f, panel->GetComponent<Image>()->color);
    EXPECT_GE(Contrast(Blend(behind, teile->text->color), behind), kBody);
}

}  // namespace
}  // namespace obl::scenes
