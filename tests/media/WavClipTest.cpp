// Reading WAV files into clips: the sample formats that converters write, and
// a table of broken files that must each give their reason, not a clip.

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "media/WavClip.h"
#include "tests/support/CaseName.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavBytes.h"

namespace obl::media {
namespace {

using test::Chunk;
using test::Float32;
using test::Fmt;
using test::FmtBody;
using test::Le;
using test::Pcm16;
using test::Riff;

// WAVE_FORMAT_EXTENSIBLE around `subTag`, as ffmpeg writes it for 24-bit and
// float files.
std::string ExtensibleFmtBody(Fmt f, std::uint16_t subTag, bool knownGuid = true) {
    const std::uint16_t bits = f.bits;
    // This tag sends the reader to the sub-format in the extension, where subTag carries the real
    // format.
    f.tag = 0xFFFE;
    // The explicit length matters: the literal holds zero bytes, and without it the string would
    // end at the first one. The other tail leaves subTag as it is but makes the sub-format as a
    // whole unknown.
    const std::string tail = knownGuid ? std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14)
                                       : std::string(14, '\x42');
    // The 22 counts the bytes that follow it: 2 of valid bits, 4 of speaker mask, 2 of subTag and
    // 14 of tail. The mask is 3 for front left and right, otherwise 4 for the centre alone.
    return FmtBody(f) + Le(22, 2) + Le(bits, 2) + Le(f.channels == 2 ? 3 : 4, 4) + Le(subTag, 2) + tail;
}

// One WAV file held in memory and what a clip loaded from it must report. The size of samples is
// frames times channels.
struct GoodCase {
    const char* name;
    std::string file;
    int channels;
    int frequency;
    std::vector<float> samples;  // interleaved
};

// Without this gtest would print a failing case as the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const GoodCase& c) { return os << c.name; }

class WavClipReads : public ::testing::TestWithParam<GoodCase> {};

// Each case is written to disk first, because Load takes a path; the clip's name is the file name
// without its extension.
TEST_P(WavClipReads, TheSamplesAtTheFilesOwnRateAndChannels) {
    const GoodCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "zaehlen-eins.wav";
    test::TempDir::Write(file, c.file);

    auto clip = WavClip::Load(file);

    // There are two layers to check before use: the result may hold an error, and a good result
    // still wraps a pointer.
    ASSERT_TRUE(clip) << clip.error();
    ASSERT_NE(*clip, nullptr);
    EXPECT_EQ((*clip)->name(), "zaehlen-eins");
    EXPECT_EQ((*clip)->channels(), c.channels);
    EXPECT_EQ((*clip)->frequency(), c.frequency);
    // samples() counts per channel: the stereo PCM case has 4 values and so 2 samples. A wrong
    // count ends the test here, before GetData gets a buffer of the expected size.
    ASSERT_EQ((*clip)->samples(), static_cast<int>(c.samples.size()) / c.channels);
    std::vector<float> read(c.samples.size());
    ASSERT_TRUE((*clip)->GetData(read, 0));
    for (std::size_t i = 0; i < read.size(); ++i) {
        // The tolerance tells scales apart: 16384 / 32768 is 0.5, while dividing by 32767 gives
        // 0.500015, fifteen times the tolerance away.
        EXPECT_NEAR(read[i], c.samples[i], 1e-6) << "sample " << i;
    }
}

// Integer samples are divided by 2 to the power of bits minus 1, so the lowest value gives exactly
// -1 and the highest stays just short of 1. The 24-bit data takes 3 bytes a sample, with the
// length given because of its zero bytes. FmtBody({}) stands for 16-bit PCM, mono, at 48000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Formats, WavClipReads,
    ::testing::Values(GoodCase{"Pcm16Mono",
                               Riff(Chunk("fmt ", FmtBody({})) + Chunk("data", Pcm16({0, 16384, -32768, 32767}))),
                               1,
                               48000,
                               {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
                      GoodCase{"Pcm16StereoAt22050",
                               Riff(Chunk("fmt ", FmtBody({.channels = 2, .rate = 22050})) +
                                    Chunk("data", Pcm16({16384, -16384, 8192, 0}))),
                               2,
                               22050,
                               {0.5f, -0.5f, 0.25f, 0.0f}},
                      GoodCase{"Pcm24Mono",
                               Riff(Chunk("fmt ", FmtBody({.bits = 24})) +
                                    Chunk("data", std::string("\x00\x00\x40\x00\x00\x80\xff\xff\xff", 9))),
                               1,
                               48000,
                               {0.5f, -1.0f, -1.0f / 8388608.0f}},
                      GoodCase{"Float32Stereo",
                               Riff(Chunk("fmt ", FmtBody({.tag = 3, .channels = 2, .bits = 32})) +
                                    Chunk("data", Float32({0.25f, -0.75f}))),
                               2,
                               48000,
                               {0.25f, -0.75f}},
                      GoodCase{"ExtensiblePcm24",
                               Riff(Chunk("fmt ", ExtensibleFmtBody({.bits = 24}, 1)) +
                                    Chunk("data", std::string("\x00\x00\xc0", 3))),
                               1,
                               48000,
                               {-0.5f}},
                      GoodCase{
                          "ExtensibleFloat",
                          Riff(Chunk("fmt ", ExtensibleFmtBody({.bits = 32}, 3)) + Chunk("data", Float32({0.125f}))),
                          1,
                          48000,
                          {0.125f}},
                      // Chunks of odd size are padded; other chunks before and after data
                      // are passed over.
                      GoodCase{"OtherChunksAround",
                               Riff(Chunk("LIST", "INFOodd") + Chunk("fmt ", FmtBody({})) +
                                    Chunk("data", Pcm16({-16384})) + Chunk("id3 ", "tags")),
                               1,
                               48000,
                               {-0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string file;
    const char* reason;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

class WavClipRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(WavClipRefuses, ABrokenFileWithThePathAndTheReason) {
    const BadCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "lob.wav";
    test::TempDir::Write(file, c.file);

    auto clip = WavClip::Load(file);

    // gtest evaluates the streamed text only when the assertion fails, that is when there is a
    // clip to dereference.
    ASSERT_FALSE(clip) << "a clip of " << (*clip)->samples() << " samples";
    // rfind from position 0 can match only at index 0, so this tests that the message starts with
    // the path.
    EXPECT_EQ(clip.error().rfind(file.string() + ": ", 0), 0u) << clip.error();
    EXPECT_NE(clip.error().find(c.reason), std::string::npos) << clip.error();
}

// A valid format and 8 bytes of valid data, to be combined with one broken part so that the reason
// can be put down to it. Where the 8 bytes don't fit the broken format either, as with 6 channels
// and frames of 12 bytes, the format has to be judged before the data.
const std::string kFmt = Chunk("fmt ", FmtBody({}));
const std::string kData = Chunk("data", Pcm16({1, 2, 3, 4}));

// The third argument of Chunk is the size the header claims, whatever the body holds. The huge
// sizes try the bounds check: LIST's data starts at byte 20, and 20 + 0xFFFFFFF0 in 32 bits wraps
// to 4, which would look like a place inside the file. In NotANumber the bad value is the fourth
// of interleaved stereo, so it is sample 1 of channel 2: samples count from 0, channels from 1.
INSTANTIATE_TEST_SUITE_P(
    Files, WavClipRefuses,
    ::testing::Values(
        BadCase{"Empty", "", "not a RIFF/WAVE file (only 0 bytes)"},
        BadCase{"NotRiff", "ID3\x04 and then an mp3 that someone renamed", "it starts with \"ID3\\x04\""},
        BadCase{"RiffButNotWave", Riff(kFmt + kData, "AVI "), "form \"AVI \", not WAVE"},
        BadCase{"NoFmtChunk", Riff(kData), "no fmt chunk"}, BadCase{"NoDataChunk", Riff(kFmt), "no data chunk"},
        BadCase{"FmtTooShort", Riff(Chunk("fmt ", FmtBody({}).substr(0, 14)) + kData), "too short (16 needed)"},
        BadCase{"Adpcm", Riff(Chunk("fmt ", FmtBody({.tag = 2, .bits = 4, .blockAlign = 1})) + kData),
                "unsupported format tag 2"},
        BadCase{"Pcm8", Riff(Chunk("fmt ", FmtBody({.bits = 8})) + kData), "unsupported bit depth 8 for PCM"},
        BadCase{"Float64", Riff(Chunk("fmt ", FmtBody({.tag = 3, .bits = 64})) + kData),
                "unsupported bit depth 64 for float"},
        BadCase{"SixChannels", Riff(Chunk("fmt ", FmtBody({.channels = 6})) + kData), "6 channels"},
        BadCase{"RateZero", Riff(Chunk("fmt ", FmtBody({.rate = 0})) + kData), "sample rate 0 Hz"},
        BadCase{"AbsurdRate", Riff(Chunk("fmt ", FmtBody({.rate = 0xFFFFFFF0})) + kData), "sample rate 4294967280 Hz"},
        BadCase{"BlockAlignLies", Riff(Chunk("fmt ", FmtBody({.channels = 2, .blockAlign = 3})) + kData),
                "block align 3 does not match 2 channel(s) of 16 bits"},
        BadCase{"ExtensibleUnknownGuid", Riff(Chunk("fmt ", ExtensibleFmtBody({}, 1, false)) + kData),
                "unsupported extensible sub-format"},
        BadCase{"ExtensibleTooShort", Riff(Chunk("fmt ", ExtensibleFmtBody({}, 1).substr(0, 30)) + kData),
                "extensible fmt chunk of 30 bytes"},
        BadCase{"DataLongerThanFile", Riff(kFmt + Chunk("data", Pcm16({1, 2}), 1000)),
                "truncated data chunk: it claims 1000 bytes, the file holds 4"},
        BadCase{"DataSizeMaximal", Riff(kFmt + Chunk("data", Pcm16({1, 2}), 0xFFFFFFFF)),
                "truncated data chunk: it claims 4294967295"},
        BadCase{"OtherChunkRunsPastTheEnd", Riff(Chunk("LIST", "INFO", 0xFFFFFFF0) + kFmt + kData),
                "chunk \"LIST\" claims 4294967280 bytes"},
        BadCase{"HalfAFrame", Riff(Chunk("fmt ", FmtBody({.channels = 2})) + Chunk("data", Pcm16({1, 2, 3}))),
                "data chunk of 6 bytes is not whole frames of 4 bytes"},
        BadCase{"NoSamples", Riff(kFmt + Chunk("data", "")), "no samples"},
        // One NaN would make the whole mix NaN while the clip plays.
        BadCase{"NotANumber",
                Riff(Chunk("fmt ", FmtBody({.tag = 3, .channels = 2, .bits = 32})) +
                     Chunk("data", Float32({0.5f, 0.25f, 0.0f, std::numeric_limits<float>::quiet_NaN()}))),
                "sample 1 of channel 2 is not a finite number"},
        BadCase{"Infinite",
                Riff(Chunk("fmt ", FmtBody({.tag = 3, .bits = 32})) +
                     Chunk("data", Float32({-std::numeric_limits<float>::infinity()}))),
                "sample 0 of channel 1 is not a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavClipTest, AMissingFileIsNamedAsMissing) {
    test::TempDir dir;
    // The folder is never made either, so a missing folder reads the same as a missing file.
    const auto file = dir / "klaenge" / "fehlt.wav";

    auto clip = WavClip::Load(file);

    ASSERT_FALSE(clip);
    EXPECT_EQ(clip.error(), file.string() + ": missing");
}

// The path exists here, so the reason must differ from that for a missing file.
TEST(WavClipTest, AFolderIsNotReadAsAFile) {
    test::TempDir dir;

    auto clip = WavClip::Load(dir.path());

    ASSERT_FALSE(clip);
    EXPECT_EQ(clip.error(), dir.str() + ": not a regular file");
}

// Spoken as the sample content script speaks its clips, converted by ffmpeg
// to each sample format it writes (24-bit and float with an extensible header).
class WavClipFromTools : public ::testing::TestWithParam<const char*> {};

TEST_P(WavClipFromTools, ReadsASpokenClipMadeByEspeakAndFfmpeg) {
    // Without both programs there is nothing to read, so the test counts as skipped and not as
    // failed.
    if (!test::OnPath("espeak-ng") || !test::OnPath("ffmpeg")) {
        GTEST_SKIP() << "espeak-ng or ffmpeg not on PATH";
    }
    test::TempDir dir;
    const std::string spoken = (dir / "spoken.wav").string();
    const std::string converted = (dir / "quiz-richtig.wav").string();
    ASSERT_EQ(test::RunProgram({"espeak-ng", "-v", "de", "-b", "1", "-w", spoken, "Richtig!"}), 0);
    // ffmpeg resamples with -ar and takes the sample format from the parameter; the channel count
    // is left as espeak-ng made it, which is why one channel is expected below.
    ASSERT_EQ(test::RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", spoken, "-ar", "48000", "-c:a",
                                GetParam(), converted}),
              0);

    auto clip = WavClip::Load(converted);

    ASSERT_TRUE(clip) << clip.error();
    const AudioClip& c = **clip;
    EXPECT_EQ(c.name(), "quiz-richtig");
    EXPECT_EQ(c.frequency(), 48000);
    EXPECT_EQ(c.channels(), 1);
    // The bounds are wide because the exact length depends on the installed voice.
    EXPECT_GT(c.length(), 0.2f);
    EXPECT_LT(c.length(), 3.0f);
    // One value per sample is enough only because the clip is mono.
    std::vector<float> samples(static_cast<std::size_t>(c.samples()));
    ASSERT_TRUE(c.GetData(samples, 0));
    double sum = 0.0;
    float peak = 0.0f;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, std::abs(s));
    }
    // An RMS of 0.01 is 40 dB below full scale, which speech clears easily and a clip of zeros
    // does not. The peak below covers the other side, samples scaled far too high.
    EXPECT_GT(std::sqrt(sum / static_cast<double>(samples.size())), 0.01) << "the clip is silent";
    EXPECT_LE(peak, 1.0f) << "samples outside the full scale: decoded with the wrong format";
}

INSTANTIATE_TEST_SUITE_P(Codecs, WavClipFromTools, ::testing::Values("pcm_s16le", "pcm_s24le", "pcm_f32le"),
                         [](const auto& info) { return test::CaseName(info.param); });

}  // namespace
}  // namespace obl::media
