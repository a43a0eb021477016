// The system's sound device through SDL2, alone and as the run's sound output.

#include "media/sdl/SdlAudioSink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "media/audio/AudioOutput.h"
#include "tests/support/ResultFailure.h"

namespace obl::media {
namespace {

constexpr const char* kNoSuchDevice = "obl-test: no such device";

TEST(SdlAudioSinkTest, AMissingDeviceForTheRunFallsBackToNoDeviceWithSdlsReason) {
    LogCapture log;
    {
        auto output =
            AudioOutput::Start({.device = true, .deviceName = kNoSuchDevice, .openDevice = SdlAudioSink::OpenDevice});
        ASSERT_EQ(test::Failure(output), std::nullopt);
        EXPECT_TRUE((*output)->mixer().running());
        EXPECT_EQ(log.Count(LogLevel::Info, "to no device"), 1);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_EQ(log.Count(LogLevel::Error,
                            "Audio output: the sound device \"obl-test: no such device\" could not be opened: "),
                  1);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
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
