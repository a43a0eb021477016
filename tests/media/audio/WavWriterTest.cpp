// The float WAV writer: what a player finds in the header after Close, and
// the failures it reports instead of losing what was written.

#include "media/audio/WavWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/media/audio/WavReader.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

struct HeaderCase {
    const char* name;
    int channels;
    int sampleRate;
    std::size_t frames;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WavHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Writes a known ramp in two appends, closes, and compares the reread header and samples with the
// input.
TEST_P(WavHeaderTest, AfterCloseTheHeaderDescribesTheSamples) {
    const HeaderCase& c = GetParam();
    test::TempDir dir;
    auto writer = WavWriter::Create((dir / "ton.wav").string(), c.channels, c.sampleRate);
    ASSERT_EQ(test::Failure(writer), std::nullopt);
    std::vector<float> samples(c.frames * static_cast<std::size_t>(c.channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each value differs from its neighbours, so a lost, repeated or swapped sample shows up
        // in the final comparison.
        samples[i] = static_cast<float>(i) / 1000.0f - 0.5f;
    }
    // In two pieces, and (with more than one channel) a stray value that is
    // no whole frame.
    const std::size_t half = c.frames / 2 * static_cast<std::size_t>(c.channels);
    // The half is rounded down to whole frames: 7 frames of 6 channels give 3 frames, 18 values.
    // With one frame or none this append is empty and must still succeed.
    EXPECT_EQ(test::Failure((*writer)->Append(std::span<const float>(samples).first(half))), std::nullopt);
    std::vector<float> rest(samples.begin() + static_cast<std::ptrdiff_t>(half), samples.end());
    // With one channel every value is a whole frame, so there is nothing stray to add.
    if (c.channels > 1) {
        rest.push_back(9.0f);
    }
    // The stray 9.0 is no error: the append succeeds and the incomplete frame is left out of the
    // file, as the size and sample checks below show.
    EXPECT_EQ(test::Failure((*writer)->Append(rest)), std::nullopt);
    EXPECT_EQ(test::Failure((*writer)->Close()), std::nullopt);

    const auto wav = test::ReadWav(dir / "ton.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->formatTag, 3);
    EXPECT_EQ(wav->channels, c.channels);
    EXPECT_EQ(wav->sampleRate, static_cast<std::uint32_t>(c.sampleRate));
    EXPECT_EQ(wav->bits, 32);
    EXPECT_EQ(wav->blockAlign, c.channels * 4);
    EXPECT_EQ(wav->byteRate, static_cast<std::uint32_t>(c.sampleRate * c.channels * 4));
    EXPECT_EQ(wav->dataSize, c.frames * static_cast<std::size_t>(c.channels) * 4);
    // Counts frames, not values. The field is optional, so a file without a fact chunk fails here
    // too.
    EXPECT_EQ(wav->factFrames, c.frames);
    // The RIFF size leaves out the first 8 bytes, the mark and the size field itself.
    EXPECT_EQ(wav->riffSize, wav->fileSize - 8);
    EXPECT_EQ(wav->fileSize, WavWriter::HeaderBytes + wav->dataSize);
    // Compared without tolerance: the floats are stored bit for bit, with no scaling or rounding
    // on the way.
    EXPECT_EQ(wav->samples, samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeaderTest,
                         ::testing::Values(HeaderCase{"Stereo48k", 2, 48000, 960},
                                           HeaderCase{"SixChannels", 6, 44100, 7},
                                           HeaderCase{"MonoOneFrame", 1, 8000, 1}, HeaderCase{"Empty", 2, 48000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavWriterTest, ACloseWithoutSamplesStillLeavesAValidEmptyFile) {
    test::TempDir dir;
    {
        // The inner scope ends the writer before the file is read; no Close is called, so the
        // destructor has to finish the header.
        auto writer = WavWriter::Create((dir / "leer.wav").string(), 2, 48000);
        ASSERT_TRUE(writer);
    }  // closed by its destructor
    const auto wav = test::ReadWav(dir / "leer.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataSize, 0u);
    EXPECT_EQ(wav->fileSize, WavWriter::HeaderBytes);
}

TEST(WavWriterTest, FailuresComeBackAsReasons) {
    test::TempDir dir;
    const auto missing = test::Failure(WavWriter::Create((dir / "fehlt" / "ton.wav").string(), 2, 48000));
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("cannot create"), std::string::npos) << *missing;
    EXPECT_NE(missing->find("No such file or directory"), std::string::npos) << *missing;

    // The folder exists this time, so the channel count is the only cause for refusal.
    const auto noChannels = test::Failure(WavWriter::Create((dir / "ton.wav").string(), 0, 48000));
    ASSERT_TRUE(noChannels);
    EXPECT_NE(noChannels->find("0 channels"), std::string::npos) << *noChannels;

    auto writer = WavWriter::Create((dir / "ton.wav").string(), 2, 48000);
    ASSERT_TRUE(writer);
    // An explicit Close leaves the writer object usable for calls, but a later Append must return
    // a reason and not drop the samples silently.
    EXPECT_EQ(test::Failure((*writer)->Close()), std::nullopt);
    const std::vector<float> late(4, 0.5f);
    const auto closed = test::Failure((*writer)->Append(late));
    ASSERT_TRUE(closed);
    EXPECT_NE(closed->find("is closed"), std::string::npos);
}

TEST(WavWriterTest, AFullDiskIsReportedAndWhatWasWrittenStays) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // On Linux this device can be opened but refuses every write for lack of space. Create
    // therefore has to succeed, and the error first appears at the append.
    auto writer = WavWriter::Create("/dev/full", 2, 48000);
    ASSERT_EQ(test::Failure(writer), std::nullopt);
    const std::vector<float> block(960, 0.25f);
    const auto error = test::Failure((*writer)->Append(block));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("No space left on device"), std::string::npos) << *error;
    // Only frames that reached the file count: the block held 480, and counting them before the
    // write succeeded would show here.
    EXPECT_EQ((*writer)->frames(), 0u);
}

}  // namespace
}  // namespace obl::media
