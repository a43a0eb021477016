// The scenes' clips from the sounds folder: a file read once with its own
// length, and every clip that cannot be had a second of silence with a
// warning naming the file, once.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "scenes/SoundFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavBytes.h"

namespace obl::scenes {
namespace {

/// A mono 16-bit PCM file of `frames` frames at `rate`, all at half scale.
void WriteWav(const std::filesystem::path& file, std::uint32_t rate, std::uint32_t frames) {
    std::filesystem::create_directories(file.parent_path());
    const std::string data = test::Pcm16(std::vector<int>(frames, 16384));
    std::ofstream(file, std::ios::binary)
        << test::Riff(test::Chunk("fmt ", test::FmtBody({.rate = rate})) + test::Chunk("data", data));
}

void ExpectSilentSecond(const std::shared_ptr<AudioClip>& clip) {
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->length(), 1.0f);
    std::vector<float> samples(static_cast<std::size_t>(clip->samples() * clip->channels()), 1.0f);
    ASSERT_TRUE(clip->GetData(samples, 0));
    for (float s : samples) {
        ASSERT_EQ(s, 0.0f);
    }
}

class SoundFolderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    LogCapture log;
};

TEST_F(SoundFolderTest, AFileIsReadOnceWithItsOwnLength) {
    WriteWav(dir / "oefen" / "lob.wav", 8000, 2000);
    SoundFolder folder(dir.path());
    const auto clip = folder.Load("oefen/lob.wav");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    std::filesystem::remove(dir / "oefen" / "lob.wav");
    // The next scene load takes the same clip.
    EXPECT_EQ(folder.Source()("oefen/lob.wav"), clip);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(SoundFolderTest, AMissingFileIsASecondOfSilenceWithOneWarningNamingIt) {
    SoundFolder folder(dir.path());
    ExpectSilentSecond(folder.Load("oefen/quiz-falsch.wav"));
    ExpectSilentSecond(folder.Load("oefen/quiz-falsch.wav"));
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Klänge: " + (dir / "oefen" / "quiz-falsch.wav").string() + ": ", 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find(" — an seiner Stelle spielt eine Sekunde Stille."), std::string::npos) << warnings[0];
}

TEST_F(SoundFolderTest, WithoutAFolderEveryClipIsASecondOfSilenceAndSaysWhy) {
    SoundFolder folder(std::nullopt);
    ExpectSilentSecond(folder.Load("oefen/lob.wav"));
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{"Klänge: kein Klangordner angegeben (obl run --sounds DIR) — „oefen/lob.wav“ "
                                       "spielt eine Sekunde Stille."});
}

}  // namespace
}  // namespace obl::scenes
