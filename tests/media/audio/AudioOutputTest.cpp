// The run's choice of sound output: no device, a WAV file, the host's
// device or, when that cannot be opened, no device with an error.

#include "media/audio/AudioOutput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/media/audio/WavReader.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

constexpr const char* kNoSuchDevice = "obl-test: no such device";

// A host's device that is never there, as SDL words it.
Result<AudioOutput::Device> NoSuchDevice(const std::optional<std::string>& name, const AudioMixer::Settings&) {
    // Start puts "Audio output: " in front of this text, as the expected error below shows.
    return Unexpected("the sound device \"" + name.value_or("") + "\" could not be opened: gone");
}

struct ChoiceCase {
    const char* name;
    AudioOutput::Choice choice;
    const char* destination;  // in the start line
    const char* error;        // logged, or nullptr
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class AudioOutputChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AudioOutputChoiceTest, StartsTheMixerOnTheChosenOutput) {
    const ChoiceCase& c = GetParam();
    test::TempDir dir;
    AudioOutput::Choice choice = c.choice;
    // The parameter holds a bare file name, since no temporary folder exists when the cases are
    // built; here it is placed inside this test's own folder.
    if (choice.wavFile) {
        choice.wavFile = (dir / *choice.wavFile).string();
    }
    // The log outlives the output: the block below destroys the output at its end, and the closing
    // lines counted after it are written by then.
    LogCapture log;
    {
        auto output = AudioOutput::Start(choice);
        ASSERT_EQ(test::Failure(output), std::nullopt);
        EXPECT_TRUE((*output)->mixer().running());
        // 480 frames at 48000 Hz make blocks of 10 ms.
        EXPECT_EQ((*output)->mixer().settings().blockFrames, 480);
        EXPECT_EQ(log.Count(LogLevel::Info, "Audio output: 48000 Hz, 2 channels, blocks of 480 frames, to "), 1);
        EXPECT_EQ(log.Count(LogLevel::Info, c.destination), 1);
        // A device that cannot be opened is one error in the log, not a failed Start.
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1);
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Info, "Audio output: "), choice.wavFile ? 3 : 2) << "start, file, timing";
    EXPECT_EQ(log.Count(LogLevel::Info, "longest from a block's start to the sink"), 1);
    // Read only now that the output is gone, so that the file is complete.
    if (choice.wavFile) {
        EXPECT_TRUE(test::ReadWav(*choice.wavFile));
    }
}

// The two fallbacks differ in openDevice: one fails with NoSuchDevice's text, the other leaves it
// unset, which Start reports as a build without a sound device.
INSTANTIATE_TEST_SUITE_P(
    Outputs, AudioOutputChoiceTest,
    ::testing::Values(ChoiceCase{"NoDeviceByDefault", {}, "to no device", nullptr},
                      ChoiceCase{"WavFile", {.wavFile = "ton.wav"}, "to the WAV file ", nullptr},
                      ChoiceCase{"MissingDeviceFallsBackToNone",
                                 {.device = true, .deviceName = kNoSuchDevice, .openDevice = NoSuchDevice},
                                 "to no device",
                                 "Audio output: the sound device \"obl-test: no such device\" could not be opened: "},
                      ChoiceCase{"AHostWithoutDevicesFallsBackToNone",
                                 {.device = true},
                                 "to no device",
                                 "Audio output: this build has no sound device; playing to no device instead"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a missing device, a WAV file that cannot be created has no fallback: Start itself fails.
// The folder in the path is never made, so creating the file must fail.
TEST(AudioOutputTest, AWavFileThatCannotBeMadeEndsTheStartWithTheReason) {
    test::TempDir dir;
    const auto error = test::Failure(AudioOutput::Start({.wavFile = (dir / "fehlt" / "ton.wav").string()}));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("--audio-out: cannot create "), std::string::npos) << *error;
}

}  // namespace
}  // namespace obl::media
