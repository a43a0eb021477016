// `obl run --set`: which texts name a setting, the errors that name what is
// wrong, and an override reaching every instance of its class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "interaction/VerweilKnopf.h"
#include "scenes/SettingsRegistry.h"
#include "start/StartLaden.h"
#include "start/VersionOverlay.h"
#include "tests/support/EngineFixture.h"

namespace obl::scenes {
namespace {

// Text of the form Class.field=VALUE goes through Parse, which yields either a setting or an
// error. Parsed settings are gathered as overrides, and Apply writes them to the components in the
// tree under a root object. The parsing tests need only the shared registry, while the applying
// test also needs an engine to build scene objects.
const SettingsRegistry& Registry() { return SettingsRegistry::Scenes(); }

TEST(SettingsRegistryTest, ReadsEachKindOfValue) {
    const auto wartefrist = Registry().Parse("StartLaden.wartefrist=3");
    // Stops the test before the empty setting would be read below; the error is dereferenced only
    // when the assertion fails.
    ASSERT_TRUE(wartefrist.setting) << *wartefrist.error;
    EXPECT_EQ(std::get<float>(wartefrist.setting->value), 3.0f);
    const auto retries = Registry().Parse("VideoDownloader.maxRetries=0");
    ASSERT_TRUE(retries.setting) << *retries.error;
    EXPECT_EQ(std::get<int>(retries.setting->value), 0);
    const auto upright = Registry().Parse("FaceUser.keepUpright=false");
    ASSERT_TRUE(upright.setting) << *upright.error;
    EXPECT_FALSE(std::get<bool>(upright.setting->value));
    // Only the first equals sign splits the text, so the value keeps its own one and the spaces
    // around it.
    const auto version = Registry().Parse("VersionOverlay.versionText=v2.0 = neu");
    ASSERT_TRUE(version.setting) << *version.error;
    EXPECT_EQ(std::get<std::string>(version.setting->value), "v2.0 = neu");
}

TEST(SettingsRegistryTest, ErrorsNameTheClassFieldOrValue) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Class names are matched with their case: 'Startladen' is unknown although 'StartLaden'
    // exists. A whole-number setting refuses 1.5 rather than cutting it to 1.
    const Case cases[] = {
        {"wartefrist=3", "--set needs Class.field=VALUE, not 'wartefrist=3'"},
        {"StartLaden.wartefrist", "--set needs Class.field=VALUE, not 'StartLaden.wartefrist'"},
        {"Startladen.wartefrist=3", "--set: no component class 'Startladen' has scene settings"},
        {"StartLaden.wartezeit=3", "--set: StartLaden has no setting 'wartezeit'"},
        {"StartLaden.wartefrist=drei", "--set StartLaden.wartefrist needs a number, not 'drei'"},
        {"StartLaden.wartefrist=", "--set StartLaden.wartefrist needs a number, not ''"},
        {"VideoDownloader.maxRetries=1.5", "--set VideoDownloader.maxRetries needs a whole number, not '1.5'"},
        {"FaceUser.keepUpright=yes", "--set FaceUser.keepUpright needs true or false, not 'yes'"},
        // Secrets are never arguments.
        {"VideoDownloader.apiToken=x", "--set: VideoDownloader has no setting 'apiToken'"},
    };
    for (const Case& c : cases) {
        const auto parsed = Registry().Parse(c.text);
        EXPECT_FALSE(parsed.setting) << c.text;
        // A missing error becomes an empty text, so the comparison fails with the case's text
        // instead of reading an empty optional.
        EXPECT_EQ(parsed.error.value_or(""), c.error) << c.text;
    }
}

class SettingsApplyTest : public test::EngineTest {};

TEST_F(SettingsApplyTest, ReachesEveryInstanceOfTheClassActiveOrNot) {
    SceneObject& root = engine().CreateObject("Wurzel");
    SceneObject& hidden = engine().CreateObject("Versteckt", &root);
    hidden.SetActive(false);
    auto& a = root.AddComponent<VerweilKnopf>();
    auto& b = hidden.AddComponent<VerweilKnopf>();
    auto& overlay = root.AddComponent<VersionOverlay>();
    std::vector<SettingsRegistry::Override> overrides = {*Registry().Parse("VerweilKnopf.verweildauer=0.5").setting,
                                                         *Registry().Parse("StartLaden.wartefrist=3").setting};

    // The tree holds two VerweilKnopf components and no StartLaden, so an override without an
    // instance does not disturb the other.
    EXPECT_EQ(Registry().Apply(overrides, root), 2);
    EXPECT_EQ(a.verweildauer, 0.5f);
    EXPECT_EQ(b.verweildauer, 0.5f);
    // Neither override names VersionOverlay, so it keeps its value although it sits on the same
    // object as a changed component.
    EXPECT_EQ(overlay.displayDurationSeconds, 1.0f);
}

}  // namespace
}  // namespace obl::scenes
