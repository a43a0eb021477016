// Every text whose size and place are ours is legible in a headset: a line
// of body text at least 1.3° high as seen from the head, a heading at least
// 1.8°. Computed from the scene data and the distance, so a layout change
// that shrinks a text fails here before a visitor squints at it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "interaction/Meldungstafel.h"
#include "interaction/Recenterer.h"
#include "scenes/SchoolSceneData.h"
#include "scenes/StartSceneData.h"
#include "scenes/StovesSceneData.h"
#include "stoves/GameManager.h"

namespace obl::scenes {
namespace {

// One line of DejaVu Sans (which the head view draws with) from its
// ascender to its descender: 1.164 em.
constexpr float kLineHeightPerEm = 1.164f;
constexpr float kMetresPerUnit = 0.001f;  // canvas units are millimetres
constexpr float kBody = 1.3f;
constexpr float kHeading = 1.8f;

struct TextLine {
    std::string what;
    int fontSize;
    /// From the eye to the text's centre, in metres.
    float distance;
    float minimum;
};

float Degrees(const TextLine& t) {
    const float height = static_cast<float>(t.fontSize) * kLineHeightPerEm * kMetresPerUnit;
    return 2.0f * std::atan(height / 2.0f / t.distance) * kRad2Deg;
}

// A point `offset` canvas units off a canvas's centre, the canvas `ahead` of the eye and facing it.
float Beside(float ahead, Vec2 offset) {
    const Vec2 m = offset * kMetresPerUnit;
    return std::sqrt(ahead * ahead + m.x * m.x + m.y * m.y);
}

// A canvas at `place` below the content root, which stands below the eyes.
float FromEye(Vec3 place, Vec2 offset) {
    const Vec3 eye{0.0f, -Recenterer{}.yOffsetMeters, 0.0f};
    return (place + Vec3{offset.x, offset.y, 0.0f} * kMetresPerUnit - eye).Magnitude();
}

std::vector<TextLine> Lines() {
    std::vector<TextLine> lines;
    const SchoolSceneData& school = SchoolData();
    lines.push_back({"info panel heading", school.headingFontSize,
                     Beside(school.markerDistance, school.panelRect.center + school.headingRect.center), kHeading});
    lines.push_back({"info panel description", school.descriptionFontSize,
                     Beside(school.markerDistance, school.panelRect.center + school.descriptionRect.center), kBody});

    const StovesSceneData& stoves = StovesData();
    lines.push_back(
        {"quiz question", stoves.questionFontSize, FromEye(stoves.quizPosition, stoves.questionRect.center), kHeading});
    for (std::size_t i = 0; i < stoves.quizzes[0].answers.size(); ++i) {
        const Vec2 at = stoves.firstAnswerRect.center - Vec2{0.0f, stoves.answerSpacing * static_cast<float>(i)};
        lines.push_back(
            {"quiz answer " + std::to_string(i + 1), stoves.answerFontSize, FromEye(stoves.quizPosition, at), kBody});
    }
    const Meldungstafel::Placement failure = GameManager::kDropoutPanelPlacement;
    lines.push_back({"stage-failure panel", Meldungstafel::kFontSize,
                     std::sqrt(failure.abstand * failure.abstand + failure.height * failure.height), kBody});

    const StartSceneData& start = StartData();
    lines.push_back({"school question", start.questionFontSize,
                     FromEye(start.questionPosition, start.questionTextRect.center), kBody});
    for (const ButtonData* button : {&start.jaKnopf, &start.neinKnopf}) {
        lines.push_back({"answer " + button->beschriftung, start.buttonFontSize,
                         FromEye(start.questionPosition, button->rect.center), kBody});
    }
    lines.push_back(
        {"countdown", start.timeLeftFontSize, FromEye(start.questionPosition, start.timeLeftRect.center), kBody});
    lines.push_back({"selection title", start.selectionTitleFontSize,
                     FromEye(start.selectionPosition, start.selectionTitleRect.center), kBody});
    for (const StartSceneData::Erlebnis& tile : start.experiences) {
        // The label sits in the tile's upper part.
        const Vec2 label = tile.button.rect.center + Vec2{0.0f, tile.button.rect.size.y * 0.22f};
        lines.push_back({"tile label " + tile.button.beschriftung, start.tileFontSize,
                         FromEye(start.selectionPosition, label), kHeading});
    }
    return lines;
}

TEST(TextLegibilityTest, EveryLineOfOurPanelsIsHighEnoughAtItsDistance) {
    const std::vector<TextLine> lines = Lines();
    ASSERT_FALSE(lines.empty());
    for (const TextLine& line : lines) {
        EXPECT_GE(Degrees(line), line.minimum)
            << line.what << ": size " << line.fontSize << " at " << line.distance << " m is " << Degrees(line) << "°";
    }
}

// Grown for its text, the info panel still leaves its marker and ring free.
TEST(TextLegibilityTest, TheInfoPanelStaysClearOfItsMarker) {
    const SchoolSceneData& school = SchoolData();
    const float panelLeft = school.panelRect.center.x - school.panelRect.size.x / 2.0f;
    EXPECT_GT(panelLeft, school.markerSize.x / 2.0f);
    EXPECT_GT(panelLeft, school.ringRect.center.x + school.ringRect.size.x / 2.0f);
}

}  // namespace
}  // namespace obl::scenes
