// The selection tile's picture: plain while the experience's first video is
// not on the headset, the video's picture at a tenth of its length once it
// is, and plain with a warning when the file is no video.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/LocalManifest.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "engine/Texture2D.h"
#include "scenes/ExperienceStill.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace obl::scenes {
namespace {

class ExperienceStillTest : public test::EngineTest {
protected:
    ExperienceStillTest() {
        engine().persistentDataPath = data.str();
        SceneObject& tile = engine().CreateObject("ErlebnisSchule");
        Image& picture = engine().CreateObject("Standbild", &tile).AddComponent<Image>();
        picture.SetEnabled(false);
        auto& still = tile.AddComponent<ExperienceStill>();
        still.erlebnisKennung = "schule";
        still.picture = picture;
        tilePicture = &picture;
    }

    std::filesystem::path Folder() const { return data.path() / "Videos" / "schule"; }
    /// Slot 1 of the local manifest names `name`, as a finished sync leaves it.
    void Synced(const std::string& name) {
        LocalManifest m;
        m.Set(1, std::string(64, 'a'), name);
        ASSERT_EQ(test::Failure(m.Save((Folder() / "manifest.local.json").string())), std::nullopt);
    }
    /// Frames until the tile shows a picture or `seconds` of wall time have passed.
    bool Shown(double seconds = 20.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!tilePicture->enabled() && std::chrono::steady_clock::now() < end) {
            Step(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return tilePicture->enabled();
    }

    test::TempDir data;
    Image* tilePicture = nullptr;
    LogCapture log;
};

TEST_F(ExperienceStillTest, ThePictureAtATenthOfTheFirstVideoComesOnceItIsThere) {
    if (!test::OnPath("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not on PATH";
    }
    EXPECT_FALSE(Shown(0.5)) << "a tile without a video shows a picture";
    // Green for its first 0.08 s, then red: a tenth of its second is red.
    std::filesystem::create_directories(Folder());
    ASSERT_EQ(test::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-filter_complex",
                                "color=c=green:s=64x32:r=25:d=0.08[a];color=c=red:s=64x32:r=25:d=0.92[b];"
                                "[a][b]concat=n=2:v=1:a=0",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", (Folder() / "schule-01.mp4").string()}),
              0);
    EXPECT_FALSE(Shown(0.5)) << "a video the manifest does not name yet is shown";
    Synced("schule-01.mp4");
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(tilePicture->sprite);
    EXPECT_EQ(tilePicture->sprite->width(), ExperienceStill::kPictureWidth);
    EXPECT_EQ(tilePicture->sprite->height(), ExperienceStill::kPictureWidth / 2);
    const Color centre =
        tilePicture->sprite->GetPixel(ExperienceStill::kPictureWidth / 2, ExperienceStill::kPictureWidth / 4);
    EXPECT_GT(centre.r, 0.8f);
    EXPECT_LT(centre.g, 0.2f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(ExperienceStillTest, ABrokenVideoLeavesThePlainTileAndSaysSoOnce) {
    test::TempDir::Write(Folder() / "schule-01.mp4", "no video at all");
    Synced("schule-01.mp4");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log.Count(LogLevel::Warning, "Standbild: ") == 0 && std::chrono::steady_clock::now() < end) {
        Step(0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(log.Count(LogLevel::Warning, "schule-01.mp4“ ist nicht lesbar"), 1);
    EXPECT_FALSE(Shown(1.0));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Standbild: "), 1) << "the same file is read again and again";
}

}  // namespace
}  // namespace obl::scenes
