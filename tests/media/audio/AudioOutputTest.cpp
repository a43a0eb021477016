// The run's choice of sound output: no device, a WAV file, the system's
// device or, when that cannot be opened, no device with an error.

#include "media/audio/AudioOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "engine/LogCapture.h"
#include "media/audio/SdlAudioSink.h"
#include "tests/media/audio/WavReader.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

constexpr const char* kNoSuchDevice = "obl-test: no such device";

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
    if (choice.wavFile) {
        choice.wavFile = (dir / *choice.wavFile).string();
    }
    LogCapture log;
    {
        auto output = AudioOutput::Start(choice);
        ASSERT_EQ(test::Failure(output), std::nullopt);
        EXPECT_TRUE((*output)->mixer().running());
        EXPECT_EQ((*output)->mixer().settings().blockFrames, 480);
        EXPECT_EQ(log.Count(LogLevel::Info, "Audio output: 48000 Hz, 2 channels, blocks of 480 frames, to "), 1);
        EXPECT_EQ(log.Count(LogLevel::Info, c.destination), 1);
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1);
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Info, "Audio output: "), choice.wavFile ? 3 : 2) << "start, file, timing";
    EXPECT_EQ(log.Count(LogLevel::Info, "longest from a block's start to the sink"), 1);
    if (choice.wavFile) {
        EXPECT_TRUE(test::ReadWav(*choice.wavFile));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, AudioOutputChoiceTest,
    ::testing::Values(ChoiceCase{"NoDeviceByDefault", {}, "to no device", nullptr},
                      ChoiceCase{"WavFile", {.wavFile = "ton.wav"}, "to the WAV file ", nullptr},
                      ChoiceCase{"MissingDeviceFallsBackToNone",
                                 {.device = true, .deviceName = kNoSuchDevice},
                                 "to no device",
                                 "Audio output: the sound device \"obl-test: no such device\" could not be opened: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioOutputTest, AWavFileThatCannotBeMadeEndsTheStartWithTheReason) {
    test::TempDir dir;
    const auto error = test::Failure(AudioOutput::Start({.wavFile = (dir / "fehlt" / "ton.wav").string()}));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("--audio-out: cannot create "), std::string::npos) << *error;
}

// This machine may or may not have a sound card; a device that no machine
// has fails the same way everywhere.
TEST(SdlAudioSinkTest, ADeviceThatIsNotThereIsAReasonAndLeavesSdlUsable) {
    const auto missing = test::Failure(SdlAudioSink::Open(std::string(kNoSuchDevice), 2, 48000, 480));
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("could not be opened"), std::string::npos) << *missing;
    // Only the audio subsystem was started and it was stopped again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's dummy driver stands in for a device that takes sound at its own pace.
TEST(SdlAudioSinkTest, TheDummyDriverTakesBlocksAndTheVideoSubsystemIsLeftAlone) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    const bool video = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    {
        auto opened = SdlAudioSink::Open(std::nullopt, 2, 48000, 480);
        ASSERT_EQ(test::Failure(opened), std::nullopt);
        EXPECT_EQ((*opened)->description(), "the default sound device (dummy)");
        const std::vector<float> block(960, 0.25f);
        LogCapture log;
        for (int i = 0; i < 5; ++i) {
            (*opened)->Write(block, 2, 48000);
        }
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    if (video) {
        // Another part's subsystem is still up after ours went.
        EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
}

}  // namespace
}  // namespace obl::media
