// The display quality line written each time the download panel is built.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Culture.h"
#include "tests/content/ContentFixture.h"
#include "tests/content/VideoDownloaderSeam.h"

namespace obl {
namespace {

using Access = VideoDownloaderSeam;
using test::TempDir;

// Checks the line of display values that building the download panel logs, and the copy of it left
// in bildguete.txt. The fixture fills in headset values, a test then chooses camera, culture and
// data folder, and the line is written either by Build or by a direct call to the logging method.
// Results are read back from the log and from the file. The headset settings and the culture are
// shared state, so they have to be in place before the line is written. Values that cannot be had
// show up as 0, as -1 or as a warning with this prefix.
constexpr const char* kWarning = "BILDGÜTE: Werte nicht ermittelbar: ";

/// "yyyy-MM-dd HH:mm:ss": digits where the pattern has 'd', the rest as it is.
bool IsTimestamp(const std::string& text) {
    // Only the form counts, not the calendar: "9999-99-99 99:99:99" passes as well.
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    // Equal lengths come first, so that the loop can index text with the pattern's positions.
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' asks for a digit, everything else for the very same character: at index 4 only '-'
        // passes, at index 10 only a blank.
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

class QualityLogTest : public test::ContentTest {
protected:
    QualityLogTest() {
        // These differ from what Reset leaves (no name, a 0x0 buffer, scales of 1), so a line that
        // shows them must have read the settings.
        auto& xr = xr::XRSettings::Current();
        xr.loadedDeviceName = "oculus display";
        xr.enabled = true;
        xr.eyeTextureWidth = 1832;
        xr.eyeTextureHeight = 1920;
        xr.eyeTextureResolutionScale = 1.25f;
        xr.renderViewportScale = 0.9f;
    }

    void Build() { Access::CreateDownloadUI(*downloader); }
    std::vector<std::string> Lines() { return log.Messages(LogLevel::Info); }
    std::string File() { return TempDir::Read(data / "bildguete.txt"); }
};

// The panel at its standard place: 2 m ahead of and 0.3 m below the eyes of
// a head at 1.6 m, with a headset's eye buffer on a 1920 x 1080 screen.
TEST_F(QualityLogTest, ReportsThePanelAtItsStandardPlace) {
    // Numbers are written in the current culture, so the override must stand before Build and live
    // through it.
    Culture::ScopedOverride english(Culture::English());
    AddMainCamera({0.0f, 1.6f, 0.0f});
    Build();
    // The distance is sqrt(2.0² + 0.3²) = 2.02 m, and 0.80 m seen from there spans 2 * atan(0.40 /
    // 2.02) = 22.4°. At 35.8 pixels per degree that angle covers about 800 canvas pixels.
    const std::string expected =
        "BILDGÜTE: XR-Gerät='oculus display' aktiv=True; Augenpuffer=1832x1920; "
        "eyeTextureResolutionScale=1.250; renderViewportScale=0.900; Bildschirm=1920x1080; "
        "Anzeige: 0.80 m breit in 2.02 m Abstand = 22.4°; Gerät 20.0 px/Grad gegen Canvas 35.8 px/Grad; "
        "dynamicPixelsPerUnit=1.0; referencePixelsPerUnit=100.0";
    // Comparing the whole list also proves that one build logs no second info line.
    EXPECT_EQ(Lines(), std::vector<std::string>{expected});
    EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());

    const std::string file = File();
    // The file holds the timestamp on a line of its own, then the logged text unchanged and a
    // closing newline.
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(IsTimestamp(file.substr(0, newline))) << file.substr(0, newline);
    EXPECT_EQ(file.substr(newline + 1), expected + "\n");
}

TEST_F(QualityLogTest, NumbersFollowTheDevicesCulture) {
    Culture::ScopedOverride german(Culture::German());
    AddMainCamera({0.0f, 1.6f, 0.0f});
    Build();
    ASSERT_EQ(Lines().size(), 1u);
    // Only the decimal separator changes against the English line; digits, rounding and words stay
    // the same.
    EXPECT_EQ(Lines()[0],
              "BILDGÜTE: XR-Gerät='oculus display' aktiv=True; Augenpuffer=1832x1920; "
              "eyeTextureResolutionScale=1,250; renderViewportScale=0,900; Bildschirm=1920x1080; "
              "Anzeige: 0,80 m breit in 2,02 m Abstand = 22,4°; Gerät 20,0 px/Grad gegen Canvas 35,8 px/Grad; "
              "dynamicPixelsPerUnit=1,0; referencePixelsPerUnit=100,0");
}

TEST_F(QualityLogTest, WithoutAMainCameraOnlyThePanelWidthIsKnown) {
    Culture::ScopedOverride english(Culture::English());
    AddCameraRig({0.0f, 1.6f, 0.0f});  // a head to place the panel, but no camera to measure from
    Build();
    ASSERT_EQ(Lines().size(), 1u);
    // Without a camera the distance is 0, and the angle and both densities that depend on it are 0
    // as well instead of a division by zero.
    EXPECT_NE(Lines()[0].find("; Anzeige: 0.80 m breit in 0.00 m Abstand = 0.0°; "
                              "Gerät 0.0 px/Grad gegen Canvas 0.0 px/Grad; "),
              std::string::npos)
        << Lines()[0];
    EXPECT_NE(File().find(Lines()[0] + "\n"), std::string::npos);
}

TEST_F(QualityLogTest, WithoutAnXRDeviceTheDeviceValueIsZero) {
    Culture::ScopedOverride english(Culture::English());
    // Undoes what the fixture's constructor set. The angle and the canvas density keep their
    // values, since they come from the panel and the camera alone.
    xr::XRSettings::Reset();
    AddMainCamera({0.0f, 1.6f, 0.0f});
    Build();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0],
              "BILDGÜTE: XR-Gerät='' aktiv=False; Augenpuffer=0x0; eyeTextureResolutionScale=1.000; "
              "renderViewportScale=1.000; Bildschirm=1920x1080; Anzeige: 0.80 m breit in 2.02 m Abstand = 22.4°; "
              "Gerät 0.0 px/Grad gegen Canvas 35.8 px/Grad; dynamicPixelsPerUnit=1.0; referencePixelsPerUnit=100.0");
}

TEST_F(QualityLogTest, ACameraAtThePanelGivesNoAngle) {
    Culture::ScopedOverride english(Culture::English());
    Transform& camera = AddMainCamera().transform();
    Build();
    // 8 mm away still prints as 0.01 m, but the angle is given as 0.0 rather than the 177.7° that
    // 2 * atan(0.40 / 0.008) would yield.
    camera.SetPosition(downloader->DownloadCanvas()->gameObject().transform().position() + Vec3{0.0f, 0.008f, 0.0f});
    // Written directly, because the panel has to exist before the camera can be put next to it;
    // Lines()[0] is therefore the line from Build.
    Access::ProtokolliereBildgueteWerte(*downloader);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_NE(Lines()[1].find("Anzeige: 0.80 m breit in 0.01 m Abstand = 0.0°; "), std::string::npos) << Lines()[1];
    EXPECT_NE(Lines()[1].find("gegen Canvas 0.0 px/Grad"), std::string::npos) << Lines()[1];
}

TEST_F(QualityLogTest, TwoBuildsLeaveOnlyTheSecondLineInTheFile) {
    Culture::ScopedOverride english(Culture::English());
    Transform& head = AddMainCamera({0.0f, 1.6f, 0.0f}).transform();
    Build();
    downloader->VerbergeAnzeige();
    Step();
    head.SetPosition({0.0f, 1.6f, 8.0f});
    // A changed eye buffer width makes the two lines differ; were they equal, the check of the
    // file could not tell which one it holds.
    xr::XRSettings::Current().eyeTextureWidth = 2064;
    Build();

    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_NE(Lines()[0], Lines()[1]);
    const std::string file = File();
    EXPECT_EQ(file.substr(file.find('\n') + 1), Lines()[1] + "\n");
    // One newline after the timestamp and one after the line; a file that was appended to would
    // have four.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

TEST_F(QualityLogTest, FileIsUtf8WithoutByteOrderMark) {
    AddMainCamera();
    Build();
    const std::string file = File();
    ASSERT_GE(file.size(), 3u);
    EXPECT_NE(file.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(file.find("BILDGÜTE: XR-Gerät="), std::string::npos);
}

TEST_F(QualityLogTest, WithoutAScalerItsValuesReadMinusOne) {
    Culture::ScopedOverride english(Culture::English());
    AddMainCamera();
    Build();
    engine().Destroy(*downloader->DownloadCanvas()->gameObject().GetComponent<CanvasScaler>());
    // A frame passes after Destroy, so that the scaler is gone when the values are read again.
    Step();
    // Drops the line from Build, which still had the scaler's real values.
    log.Clear();
    Access::ProtokolliereBildgueteWerte(*downloader);
    ASSERT_EQ(Lines().size(), 1u);
    const std::string tail = "; dynamicPixelsPerUnit=-1.0; referencePixelsPerUnit=-1.0";
    EXPECT_EQ(Lines()[0].substr(Lines()[0].size() - tail.size()), tail);
}

TEST_F(QualityLogTest, AnUnwritableDataFolderOnlyWarns) {
    // A plain file in the folder's place: not writable as a folder even for root.
    TempDir::Write(data / "kein-ordner", "x");
    engine().persistentDataPath = (data / "kein-ordner").string();
    AddMainCamera();
    Build();

    ASSERT_EQ(Lines().size(), 1u) << "the line has gone to the log before the file failed";
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(warnings[0].rfind(kWarning, 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[0], std::string(kWarning) + (data / "kein-ordner" / "bildguete.txt").string() +
                               " kann nicht geschrieben werden");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_NE(downloader->DownloadCanvas(), nullptr) << "the panel is not affected";
    EXPECT_NE(downloader->StatusText(), nullptr);
}

TEST_F(QualityLogTest, AnEmptyDataFolderSettingWritesNothingAnywhere) {
    engine().persistentDataPath.clear();
    AddMainCamera();
    Build();
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{std::string(kWarning) + "kein Datenordner gesetzt"});
    // Joined to an empty folder the name would be a relative path, and the file would land in the
    // working directory. That is why this looks there and not in data.
    EXPECT_FALSE(std::filesystem::exists("bildguete.txt"));
}

TEST_F(QualityLogTest, WithoutAPanelOnlyTheWarningIsLogged) {
    // No Build came before, so there is no panel to measure, and neither the info line nor the
    // file may appear.
    Access::ProtokolliereBildgueteWerte(*downloader);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{std::string(kWarning) + "keine Download-Anzeige vorhanden"});
    EXPECT_FALSE(std::filesystem::exists(data / "bildguete.txt"));
}

}  // namespace
}  // namespace obl
