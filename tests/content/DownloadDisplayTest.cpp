// The download panel: its element tree, placement in front of the head, the
// texts and bar it shows, the sounds and the ping rhythm.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Culture.h"
#include "engine/Font.h"
#include "engine/GraphicRaycaster.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "tests/content/ContentFixture.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/VecNear.h"

namespace obl {
namespace {

using Access = VideoDownloaderSeam;

using test::ExpectNear;

// Compares exactly, with no tolerance, because these layout values are set as constants rather
// than computed. The ASSERT on a missing RectTransform leaves only this helper, so the calling
// test carries on with its next check; the trace names the element that failed.
void ExpectRect(const SceneObject& obj, Vec2 anchorMin, Vec2 anchorMax, Vec2 offsetMin, Vec2 offsetMax) {
    SCOPED_TRACE(obj.Name());
    const auto* rt = obj.GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->anchorMin, anchorMin);
    EXPECT_EQ(rt->anchorMax, anchorMax);
    EXPECT_EQ(rt->offsetMin, offsetMin);
    EXPECT_EQ(rt->offsetMax, offsetMax);
}

// Calls the display steps of the downloader one by one through the seam, with no server and no
// sync run. The fixture supplies a downloader without a panel, so a test that looks at texts, bar
// or pose has to call Build() first.
class DownloadDisplayTest : public test::ContentTest {
protected:
    // Building also places the panel, so a camera or rig that should decide the first pose has to
    // be added before this call.
    void Build() { Access::CreateDownloadUI(*downloader); }
    SceneObject* CanvasObject() { return engine().FindObject("DownloadUI_Canvas"); }
    // The transform of the canvas object, which is what gets moved in the world, and not the child
    // that is named "Panel". It dereferences the canvas, so it may be used only while the panel
    // exists.
    Transform& Panel() { return downloader->DownloadCanvas()->gameObject().transform(); }
    // Reads through the downloader's accessor, which returns null once the panel is destroyed. A
    // test that has to look at the text after that must keep its own pointer, taken beforehand.
    std::string Status() { return downloader->StatusText()->text; }
    std::string Overall() { return downloader->OverallText()->text; }
};

// --- the element tree ---------------------------------------------------------------

TEST_F(DownloadDisplayTest, BuildsTheElementTreeWithItsLayoutAndLook) {
    Build();
    SceneObject* root = CanvasObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Parent(), nullptr) << "the canvas stands at the scene root";

    auto* canvas = root->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(downloader->DownloadCanvas(), canvas);
    EXPECT_EQ(canvas->renderMode, Canvas::RenderMode::WorldSpace);
    const auto* scaler = root->GetComponent<CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->dynamicPixelsPerUnit, 1.0f);
    EXPECT_EQ(scaler->referencePixelsPerUnit, 100.0f);
    EXPECT_NE(root->GetComponent<GraphicRaycaster>(), nullptr);
    EXPECT_EQ(canvas->rectTransform().sizeDelta(), (Vec2{800.0f, 200.0f}));
    // With a canvas of 800 by 200 units, this scale makes the panel 0.8 by 0.2 units in the world.
    // Size and scale have to change together if the visible size is to stay the same.
    EXPECT_EQ(root->transform().localScale, (Vec3{0.001f, 0.001f, 0.001f}));

    SceneObject* panel = root->FindChild("Panel");
    ASSERT_NE(panel, nullptr);
    ExpectRect(*panel, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    ASSERT_NE(panel->GetComponent<Image>(), nullptr);
    EXPECT_EQ(panel->GetComponent<Image>()->color, (Color{0.0f, 0.0f, 0.0f, 0.85f}));
    ASSERT_EQ(panel->Children().size(), 3u);
    EXPECT_EQ(panel->Children()[0]->Name(), "OverallText");
    EXPECT_EQ(panel->Children()[1]->Name(), "ProgressBar");
    EXPECT_EQ(panel->Children()[2]->Name(), "StatusText");

    struct TextCase {
        const char* name;
        const char* content;
        int size;
        Vec2 anchorMin, anchorMax;
        // A pointer to the downloader's own accessor, so that the loop can prove it returns the
        // very component found by name in the tree, and not merely one with equal content.
        Text* (VideoDownloader::*accessor)() const;
    };
    // The vertical anchors divide the 200 units of height into bands that touch but do not
    // overlap: StatusText from 10 to 70, the progress bar (0.35 to 0.55, checked below) from 70 to
    // 110, OverallText from 110 to 190. Moving one edge means moving its neighbour too.
    const TextCase texts[] = {
        {"OverallText", "Videos werden geladen...", 28, {0.0f, 0.55f}, {1.0f, 0.95f}, &VideoDownloader::OverallText},
        {"StatusText", "0%", 22, {0.0f, 0.05f}, {1.0f, 0.35f}, &VideoDownloader::StatusText},
    };
    for (const auto& tc : texts) {
        SCOPED_TRACE(tc.name);
        SceneObject* obj = panel->FindChild(tc.name);
        ASSERT_NE(obj, nullptr);
        auto* text = obj->GetComponent<Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ((downloader->*tc.accessor)(), text);
        EXPECT_EQ(text->text, tc.content);
        EXPECT_EQ(text->fontSize, tc.size);
        EXPECT_EQ(text->color, Color::White());
        EXPECT_EQ(text->alignment, Text::TextAnchor::MiddleCenter);
        ASSERT_NE(text->font, nullptr);
        EXPECT_EQ(text->font->Name(), "LegacyRuntime.ttf");
        ExpectRect(*obj, tc.anchorMin, tc.anchorMax, {20, 0}, {-20, 0});
    }

    SceneObject* bar = panel->FindChild("ProgressBar");
    auto* slider = bar->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(downloader->ProgressBar(), slider);
    EXPECT_FALSE(slider->interactable);
    EXPECT_EQ(slider->transition, Slider::Transition::None);
    EXPECT_EQ(slider->value(), 0.0f);
    EXPECT_EQ(slider->minValue(), 0.0f);
    EXPECT_EQ(slider->maxValue(), 1.0f);
    EXPECT_FALSE(slider->handleRect());
    ExpectRect(*bar, {0.05f, 0.35f}, {0.95f, 0.55f}, {0, 0}, {0, 0});

    SceneObject* background = bar->FindChild("Background");
    SceneObject* fillArea = bar->FindChild("Fill Area");
    SceneObject* fill = bar->FindChild("Fill Area/Fill");
    ASSERT_TRUE(background && fillArea && fill);
    EXPECT_EQ(background->GetComponent<Image>()->color, (Color{0.2f, 0.2f, 0.2f, 1.0f}));
    ExpectRect(*background, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    EXPECT_EQ(fillArea->GetComponent<Image>(), nullptr) << "a bare layout rectangle";
    ExpectRect(*fillArea, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    EXPECT_EQ(fill->GetComponent<Image>()->color, (Color{0.2f, 0.6f, 1.0f, 1.0f}));
    // The slider has to point at this very rectangle, since a fill that is merely present in the
    // tree would not be tied to the slider's value.
    EXPECT_EQ(slider->fillRect().Get(), fill->GetComponent<RectTransform>());
}

TEST_F(DownloadDisplayTest, TextsFallBackToTheOlderBuiltinFont) {
    Font::ScopedUnavailable noLegacy("LegacyRuntime.ttf");
    Build();
    ASSERT_NE(downloader->StatusText(), nullptr);
    EXPECT_EQ(downloader->StatusText()->font->Name(), "Arial.ttf");
    EXPECT_EQ(downloader->OverallText()->font->Name(), "Arial.ttf");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// With both built-in fonts gone the build gives up, logs one error and leaves the accessors null.
// The calls after it must each cope with the missing panel; the final count of one error shows
// that none of them logged another.
TEST_F(DownloadDisplayTest, AFailedBuildLeavesNoPanelAndTheUpdatesDoNothing) {
    Font::ScopedUnavailable noLegacy("LegacyRuntime.ttf");
    Font::ScopedUnavailable noArial("Arial.ttf");
    Build();
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{
                  "Download-Oberfläche konnte nicht erstellt werden: keine eingebaute Schrift verfügbar"});
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(downloader->OverallText(), nullptr);
    EXPECT_EQ(downloader->ProgressBar(), nullptr);

    Access::UpdateStatusText(*downloader, "Prüfe Videostand...");
    Access::UpdateOverallText(*downloader, 1, 2, "x");
    Access::UpdateGesamtFortschritt(*downloader, 1, 2);
    Access::PositionUIInFrontOfUser(*downloader);
    // Destruction takes effect at the end of the frame, so the canvas can be looked up by name
    // until a frame has passed.
    Step();
    EXPECT_EQ(CanvasObject(), nullptr) << "the half-built canvas is gone";
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(DownloadDisplayTest, DestroyRemovesThePanelAndItsElementsCountAsMissingAtOnce) {
    Build();
    // Taken before the panel is destroyed, because the accessor returns null right afterwards. The
    // pointer may be read only until the next Step(), which ends the element's life.
    Text* status = downloader->StatusText();
    Access::DestroyDownloadUI(*downloader);
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(downloader->StatusText(), nullptr);
    EXPECT_EQ(downloader->ProgressBar(), nullptr);

    Access::UpdateStatusText(*downloader, "zu spät");
    EXPECT_EQ(status->text, "0%") << "the element lives to the end of the frame but is not written";
    Step();
    EXPECT_EQ(CanvasObject(), nullptr);

    downloader->VerbergeAnzeige();  // no panel: nothing to do, twice
    downloader->VerbergeAnzeige();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(DownloadDisplayTest, VerbergeAnzeigeRemovesThePanel) {
    Build();
    downloader->VerbergeAnzeige();
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    Step();
    EXPECT_EQ(CanvasObject(), nullptr);
    EXPECT_FALSE(downloader->IsDownloading()) << "hiding does not end a run";
}

// Here the canvas is destroyed from outside, without the downloader being told, yet its accessors
// must still report null. The three updates at the end have no expectation of their own: the test
// passes if they return without touching the dead elements.
TEST_F(DownloadDisplayTest, ElementsDestroyedWithTheSceneCountAsMissing) {
    Build();
    engine().Destroy(*CanvasObject());
    Step();
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(downloader->StatusText(), nullptr);
    Access::UpdateGesamtFortschritt(*downloader, 1, 2);
    Access::UpdateOverallText(*downloader, 0, 0, std::nullopt);
    Access::UpdateProgressBar(*downloader, 0.5f);
}

// --- texts and bar ------------------------------------------------------------------

TEST_F(DownloadDisplayTest, OverallTextNamesTheVideoBeingLoaded) {
    Build();
    struct Case {
        int index, total;
        std::optional<std::string> label;
        const char* expected;
    };
    // A total of zero or less selects the checking text, whatever index and label say. With a
    // positive total, an empty label and an absent one give the same text, without a trailing
    // colon.
    const Case cases[] = {
        {0, 0, "egal", "Videos werden geprüft..."},
        {3, -1, std::nullopt, "Videos werden geprüft..."},
        {2, 5, "", "Video 2 von 5"},
        {2, 5, std::nullopt, "Video 2 von 5"},
        {2, 5, "Der Kachelofen", "Video 2 von 5: Der Kachelofen"},
        {1000, 1200, "x", "Video 1000 von 1200: x"},  // no group separator in counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Access::UpdateOverallText(*downloader, c.index, c.total, c.label);
        EXPECT_EQ(Overall(), c.expected);
    }
}

TEST_F(DownloadDisplayTest, OverallProgressShowsPercentAndGigabytesInGerman) {
    Build();
    // The display is German whatever the device's language.
    Culture::ScopedOverride english(Culture::English());
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    struct Case {
        std::int64_t loaded, total;
        float bar;
        const char* expected;
    };
    // One GB here is 2^30 bytes, so 1234567890 / 1073741824 = 1.1498 shows as 1,15. A total of 0
    // must not be divided by: bar and percentage stay at 0 while the loaded amount is still shown.
    // When 12 of 10 GiB are reported, the bar, the percentage and the loaded amount are all held
    // at the whole.
    const Case cases[] = {
        {GiB / 2, 2 * GiB, 0.25f, "25 %  ·  0,50 / 2,00 GB"},
        {0, 0, 0.0f, "0 %  ·  0,00 / 0,00 GB"},
        {5 * GiB, 0, 0.0f, "0 %  ·  5,00 / 0,00 GB"},
        {3 * GiB, 4 * GiB, 0.75f, "75 %  ·  3,00 / 4,00 GB"},
        {1234567890, 1234567890, 1.0f, "100 %  ·  1,15 / 1,15 GB"},
        {12 * GiB, 10 * GiB, 1.0f, "100 %  ·  10,00 / 10,00 GB"},  // never more than the whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Access::UpdateGesamtFortschritt(*downloader, c.loaded, c.total);
        EXPECT_EQ(Status(), c.expected);
        EXPECT_FLOAT_EQ(downloader->ProgressBar()->value(), c.bar);
    }
}

TEST_F(DownloadDisplayTest, StatusTextAndBarAreSetAsGiven) {
    Build();
    Access::UpdateStatusText(*downloader, "Prüfe Videostand...");
    EXPECT_EQ(Status(), "Prüfe Videostand...");
    Access::UpdateProgressBar(*downloader, 0.4f);
    EXPECT_FLOAT_EQ(downloader->ProgressBar()->value(), 0.4f);
    EXPECT_EQ(Status(), "Prüfe Videostand...") << "the bar alone leaves the text";
}

// --- placement --------------------------------------------------------------------------

TEST_F(DownloadDisplayTest, WithoutAHeadThePanelStandsAtItsFixedPlace) {
    Build();
    ExpectNear(Panel().position(), {0.0f, 1.2f, 2.0f});
    EXPECT_EQ(Panel().rotation(), Quat::Identity());
}

// The heading is the head's forward direction flattened to the horizontal and brought back to
// length one, so pitch and roll change neither the panel's distance nor its upright stance.
TEST_F(DownloadDisplayTest, ThePanelStandsTwoMetresAheadAlongTheHeadsHeading) {
    struct Case {
        const char* name;
        Quat head;
        Vec3 heading;
    };
    // Turned 45 degrees, x and z are each the square root of one half, about 0.707, which gives a
    // heading of length one.
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"straight ahead", Quat::Identity(), {0, 0, 1}},
        {"turned right", Quat::Euler(0, 90, 0), {1, 0, 0}},
        {"turned back, pitched and rolled", Quat::Euler(30, 180, 20), {0, 0, -1}},
        {"half right, looking up", Quat::Euler(-40, 45, 0), {r, 0, r}},
        {"straight down", Quat::Euler(90, 0, 0), {0, 0, 1}},
        {"straight up, turned", Quat::Euler(-90, 70, 0), {0, 0, 1}},
    };
    const Vec3 eye{1.0f, 1.7f, -3.0f};
    Transform& head = AddMainCamera(eye).transform();
    Build();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        head.SetRotation(c.head);
        Access::PositionUIInFrontOfUser(*downloader);
        // The panel hangs 0.3 below the eye. For "turned right" the eye at (1, 1.7, -3) gives (1 +
        // 2, 1.7 - 0.3, -3) = (3, 1.4, -3). The panel's forward axis points the same way as the
        // heading, away from the viewer.
        ExpectNear(Panel().position(), eye + 2.0f * c.heading + Vec3{0.0f, -0.3f, 0.0f});
        ExpectNear(Panel().forward(), c.heading);
        ExpectNear(Panel().up(), Vec3::Up());
    }
}

// The two candidates lead to different poses, which shows the one chosen: the rig's eye gives (0,
// 1.5 - 0.3, 2), while the main camera, turned right, would give (7, 0.7, 5).
TEST_F(DownloadDisplayTest, TheRigsCentreEyeComesBeforeTheMainCamera) {
    AddMainCamera({5.0f, 1.0f, 5.0f}, Quat::Euler(0, 90, 0));
    AddCameraRig({0.0f, 1.5f, 0.0f});
    Build();
    ExpectNear(Panel().position(), {0.0f, 1.2f, 2.0f});
    ExpectNear(Panel().forward(), Vec3::Forward());
}

TEST_F(DownloadDisplayTest, ThePanelFollowsTheHeadOnlyWhileASyncRunIsLoading) {
    Transform& head = AddMainCamera({0.0f, 1.6f, 0.0f}).transform();
    Build();
    Step();
    // From here the pose due is (2 - 2, 1.6 - 0.3, 0) = (0, 1.3, 0), facing along -x. The panel
    // may take it up only after the loading flag is set below; until then it keeps the pose from
    // the build.
    head.SetPositionAndRotation({2.0f, 1.6f, 0.0f}, Quat::Euler(0, -90, 0));
    Step();
    ExpectNear(Panel().position(), {0.0f, 1.3f, 2.0f});  // not loading: it stays

    Access::IsDownloading(*downloader) = true;
    Step();
    ExpectNear(Panel().position(), {0.0f, 1.3f, 0.0f});
    ExpectNear(Panel().forward(), {-1.0f, 0.0f, 0.0f});

    // The head returns to its first pose, which would call for (0, 1.3, 2). The panel staying at
    // (0, 1.3, 0) shows that clearing the flag stops the following without resetting the place.
    Access::IsDownloading(*downloader) = false;
    head.SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
    Step();
    ExpectNear(Panel().position(), {0.0f, 1.3f, 0.0f});
}

// --- sounds ----------------------------------------------------------------------------

TEST_F(DownloadDisplayTest, SuccessAndErrorSoundsPlayTheirClipOnTheFeedbackSource) {
    struct Case {
        const char* name;
        void (*play)(VideoDownloader&);
        std::shared_ptr<AudioClip> VideoDownloader::*clip;
    };
    const Case cases[] = {
        {"success", &Access::PlaySuccessSound, &VideoDownloader::erfolgsClip},
        {"error", &Access::PlayErrorSound, &VideoDownloader::fehlerClip},
    };
    AudioSource& feedback = AddAudioSource("Feedback");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both clips are cleared and then only the one under test is set. If a play method reached
        // for the other clip, nothing would sound and the check on isPlaying() would fail.
        downloader->erfolgsClip = nullptr;
        downloader->fehlerClip = nullptr;
        downloader->feedbackAudioSource = nullptr;
        downloader->*c.clip = Clip(c.name);
        c.play(*downloader);  // no source: skipped silently

        downloader->feedbackAudioSource = feedback;
        c.play(*downloader);
        EXPECT_TRUE(feedback.isPlaying());
        // One second outlasts the clip's default 0.5 s, so the source is idle again and the check
        // without a clip below cannot be fooled by a sound still running.
        RunFor(1.0);
        EXPECT_FALSE(feedback.isPlaying());

        downloader->*c.clip = nullptr;
        c.play(*downloader);
        EXPECT_FALSE(feedback.isPlaying()) << "no clip: nothing to play";
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(DownloadDisplayTest, AFeedbackSoundDoesNotCutWhatTheSourcePlays) {
    AudioSource& feedback = AddAudioSource("Feedback");
    feedback.clip = Clip("Musik", 5.0f);
    feedback.Play();
    downloader->feedbackAudioSource = feedback;
    downloader->fehlerClip = Clip("Fehler", 0.2f);
    Access::PlayErrorSound(*downloader);
    // One second lies beyond the 0.2 s error sound but well within the 5 s music clip, so a source
    // that is still playing now can only be playing its own clip.
    RunFor(1.0);
    EXPECT_TRUE(feedback.isPlaying()) << "the source's own clip plays on";
}

TEST(PingTest, MakesAQuietSineUnderAHalfSineEnvelope) {
    const auto clip = VideoDownloader::ErzeugePing(880.0f, 0.08f);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "DownloadPing");
    // 0.08 s at 44100 Hz is 3528 samples; the buffer below and the envelope's midpoint at 1764
    // follow from this number.
    EXPECT_EQ(clip->samples(), 3528);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_FALSE(clip->stream());

    std::vector<float> s(3528);
    ASSERT_TRUE(clip->GetData(s, 0));
    EXPECT_EQ(s[0], 0.0f);
    float peak = 0.0f;
    for (float v : s) {
        EXPECT_LE(std::fabs(v), 0.25f);
        peak = std::fmax(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.24f) << "a quarter of full scale at the envelope's top";
    // Sample 1764 sits at the envelope's top (sin of π/2): the tone alone.
    EXPECT_FLOAT_EQ(s[1764], std::sin(880.0f * 6.2831855f * 1764.0f / 44100.0f) * 0.25f);
    // The envelope at the last sample is sin(3527π / 3528), about 0.0009, and the factor 0.25
    // brings the bound down to about 0.0002. It does not reach exactly zero, because the half wave
    // would end one sample later.
    EXPECT_LT(std::fabs(s[3527]), 0.001f) << "falls back towards silence";
}

// Compares every sample for exact equality, so the generator may not swap in a less accurate sine
// or regroup its arithmetic, even where the difference could not be heard.
TEST(PingTest, EverySampleIsTheSinglePrecisionProductOfCorrectlyRoundedSines) {
    const auto clip = VideoDownloader::ErzeugePing(880.0f, 0.08f);
    ASSERT_NE(clip, nullptr);
    std::vector<float> s(3528);
    ASSERT_TRUE(clip->GetData(s, 0));
    // Computes the sine in long double and rounds once to float, which keeps the error of a
    // single-precision sine function out of the reference values.
    const auto sine = [](float x) { return static_cast<float>(std::sin(static_cast<long double>(x))); };
    int differing = 0;
    for (int i = 0; i < 3528; ++i) {
        const float fi = static_cast<float>(i);
        // The order of the operations is part of the expectation: each float product and quotient
        // is rounded in turn from left to right, so computing the constant part first could change
        // the last bit.
        const float want = sine(880.0f * 6.2831855f * fi / 44100.0f) * sine(fi * 3.1415927f / 3528.0f) * 0.25f;
        if (s[static_cast<std::size_t>(i)] != want) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(PingTest, LengthRoundsHalvesToEven) {
    // 0.125 s and 0.375 s are exact in binary: 5512.5 and 16537.5 samples.
    const std::pair<float, int> cases[] = {{0.125f, 5512}, {0.375f, 16538}, {1.0f, 44100}, {0.0001f, 4}};
    for (const auto& [dauer, n] : cases) {
        SCOPED_TRACE(dauer);
        const auto clip = VideoDownloader::ErzeugePing(440.0f, dauer);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->samples(), n);
    }
}

TEST(PingTest, NoClipForAnEmptyLength) {
    LogCapture log;
    EXPECT_EQ(VideoDownloader::ErzeugePing(880.0f, 0.0f), nullptr);
    EXPECT_EQ(VideoDownloader::ErzeugePing(880.0f, -1.0f), nullptr);
}

// The clip is generated on the first ping that has a source to play on, and then reused. Comparing
// the pointers proves the reuse, since a regenerated clip with the same samples would be another
// object.
TEST_F(DownloadDisplayTest, PlayPingMakesTheClipOnceAndKeepsIt) {
    Access::PlayPing(*downloader);
    EXPECT_EQ(Access::PingClip(*downloader), nullptr) << "no ping source: nothing is generated";

    AudioSource& ping = AddAudioSource("Ping");
    downloader->pingAudioSource = ping;
    Access::PlayPing(*downloader);
    const auto first = Access::PingClip(*downloader);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->samples(), 3528);
    EXPECT_TRUE(ping.isPlaying());
    // Lets the 0.08 s ping run out, so that isPlaying() below reports the second call and not the
    // rest of the first.
    RunFor(0.5);
    Access::PlayPing(*downloader);
    EXPECT_EQ(Access::PingClip(*downloader), first);
    EXPECT_TRUE(ping.isPlaying());
}

// --- the ping rhythm ------------------------------------------------------------------

class PingLoopTest : public DownloadDisplayTest {
protected:
    // Binds the reference to a source owned by its engine object and gives it to the downloader
    // before any loop starts; without a source PlayPing makes no sound.
    PingLoopTest() : ping(AddAudioSource("Ping")) { downloader->pingAudioSource = ping; }

    // Starts the loop alone, without a sync run, so the flags a run would hold are set by hand.
    // IsDownloading has to be true first, since the loop ends once it is false, and the handle
    // goes into the downloader because StopPing ends the routine stored there.
    void StartLoop() {
        Access::IsDownloading(*downloader) = true;
        Access::PingSuspended(*downloader) = false;
        Access::PingRoutine(*downloader) = downloader->StartRoutine(Access::PingLoop(*downloader));
    }

    /// Runs `seconds` of frames and appends the start time of every ping heard.
    void Listen(double seconds) {
        const double end = clock().Now() + seconds;
        // The small margin absorbs rounding in the summed frame times, which could otherwise add a
        // frame past the end and shift the listening periods that follow.
        while (clock().Now() + 1e-9 < end) {
            Step();
            const bool playing = ping.isPlaying();
            // Records only the change from silent to playing, so a ping that lasts over several
            // frames counts once. The previous state is a member, so a ping that sounds across two
            // Listen() calls is not counted twice either.
            if (playing && !_wasPlaying) {
                pings.push_back(clock().Now());
            }
            _wasPlaying = playing;
        }
    }

    void ExpectPingsNear(const std::vector<double>& expected) {
        // The sizes are asserted first, because the loop below indexes both lists by the expected
        // count. The tolerance of 0.05 s allows for pings being noticed only at frame ends.
        ASSERT_EQ(pings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(pings[i], expected[i], 0.05) << i;
        }
    }

    AudioSource& ping;
    std::vector<double> pings;

private:
    bool _wasPlaying = false;
};

TEST_F(PingLoopTest, PingsEveryTenSecondsOfRealTime) {
    engine().SetTimeScale(0.0f);  // the headset is off: the pings go on
    StartLoop();
    Listen(35.0);
    ExpectPingsNear({10.0, 20.0, 30.0});
}

// The suspension lasts from 12 s to 22 s and swallows the ping at 20 s. The next one comes at 30
// s, not ten seconds after the release at 22 s, so the loop keeps counting its intervals while it
// is suspended.
TEST_F(PingLoopTest, ASuspendedIntervalIsSkippedWithoutShiftingTheRhythm) {
    StartLoop();
    Listen(12.0);
    Access::PingSuspended(*downloader) = true;
    Listen(10.0);  // covers the 20 s mark
    Access::PingSuspended(*downloader) = false;
    Listen(13.0);
    ExpectPingsNear({10.0, 30.0});
}

TEST_F(PingLoopTest, StopPingEndsTheLoop) {
    StartLoop();
    Listen(15.0);
    Access::StopPing(*downloader);
    EXPECT_FALSE(Access::PingRoutine(*downloader).IsRunning());
    // Listens on to 35 s, past the marks at 20 s and 30 s where a surviving loop would have been
    // heard.
    Listen(20.0);
    ExpectPingsNear({10.0});
    Access::StopPing(*downloader);  // again: nothing to stop
}

// StopPing is not called here. The flag is cleared at 5 s and listening goes on to 11 s, past the
// first mark at 10 s, by which time the loop must have seen the flag and ended without a ping.
TEST_F(PingLoopTest, TheLoopEndsByItselfOnceTheRunIsOver) {
    StartLoop();
    Listen(5.0);
    Access::IsDownloading(*downloader) = false;
    Listen(6.0);
    EXPECT_FALSE(Access::PingRoutine(*downloader).IsRunning());
    EXPECT_TRUE(pings.empty()) << "no ping after the run ended";
}

}  // namespace
}  // namespace obl
