#include "engine/AudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace obl {
namespace {

// Stereo frames whose left value counts up from `first` and whose right
// value is the negative: any frame lost, doubled or reordered shows.
std::vector<float> Ramp(std::size_t frames, float first = 1.0f) {
    std::vector<float> samples(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        samples[2 * f] = first + static_cast<float>(f);
        samples[2 * f + 1] = -(first + static_cast<float>(f));
    }
    return samples;
}

std::vector<float> Mix(AudioStream& stream, std::size_t frames = 480, int channels = 2, int rate = 48000,
                       float gain = 1.0f) {
    std::vector<float> block(frames * static_cast<std::size_t>(channels), 0.0f);
    stream.MixInto(block, channels, rate, gain);
    return block;
}

bool Silent(const std::vector<float>& block) {
    for (float s : block) {
        if (s != 0.0f) {
            return false;
        }
    }
    return true;
}

TEST(AudioStreamTest, PlaysPushedFramesInOrderWithTheGain) {
    AudioStream stream;
    ASSERT_EQ(stream.Push(Ramp(2400)), 2400u);
    const auto first = Mix(stream, 480, 2, 48000, 0.5f);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    EXPECT_FLOAT_EQ(first[1], -0.5f);
    EXPECT_FLOAT_EQ(first[959], -240.0f);
    const auto second = Mix(stream);
    EXPECT_FLOAT_EQ(second[0], 481.0f);
    EXPECT_EQ(stream.queuedFrames(), 2400u - 960u);
}

TEST(AudioStreamTest, WaitsUntilEnoughHasGatheredThenPlaysEvenAShortRest) {
    AudioStream stream;  // gathers 40 ms = 1920 frames
    stream.Push(Ramp(480));
    // Too little for now: silence while it waits, the sound stays queued.
    for (int block = 0; block < 4; ++block) {
        EXPECT_TRUE(Silent(Mix(stream))) << "block " << block;
    }
    EXPECT_EQ(stream.queuedFrames(), 480u);
    // Waited as long as gathering would take: the rest plays.
    const auto rest = Mix(stream);
    EXPECT_FLOAT_EQ(rest[0], 1.0f);
    EXPECT_FLOAT_EQ(rest[958], 480.0f);
    EXPECT_EQ(stream.queuedFrames(), 0u);
}

TEST(AudioStreamTest, RunningDryGivesSilenceForTheRestAndGathersAgain) {
    AudioStream stream;
    stream.Push(Ramp(2000));
    for (int block = 0; block < 4; ++block) {
        Mix(stream);
    }
    const auto dry = Mix(stream);  // 80 frames left
    EXPECT_FLOAT_EQ(dry[2 * 79], 2000.0f);
    EXPECT_FLOAT_EQ(dry[2 * 80], 0.0f);
    EXPECT_EQ(stream.underruns(), 1u);
    // A little sound after running dry waits to be joined by more.
    stream.Push(Ramp(480, 5000.0f));
    EXPECT_TRUE(Silent(Mix(stream)));
    stream.Push(Ramp(1920, 5480.0f));
    EXPECT_FLOAT_EQ(Mix(stream)[0], 5000.0f);
}

TEST(AudioStreamTest, AFullQueueDropsWhatDoesNotFitAndCountsIt) {
    AudioStream stream({.capacitySeconds = 0.1});  // 4800 frames
    EXPECT_EQ(stream.Push(Ramp(4000)), 4000u);
    EXPECT_EQ(stream.Push(Ramp(1000, 4001.0f)), 800u);
    EXPECT_EQ(stream.framesDropped(), 200u);
    EXPECT_EQ(stream.queuedFrames(), 4800u);
    // Space freed by playing is used again, across the ring's end.
    Mix(stream);
    EXPECT_EQ(stream.Push(Ramp(480, 9000.0f)), 480u);
    for (int block = 0; block < 9; ++block) {
        Mix(stream);
    }
    EXPECT_FLOAT_EQ(Mix(stream)[0], 9000.0f);
}

TEST(AudioStreamTest, ClearDropsWhatHasNotPlayed) {
    AudioStream stream;
    stream.Push(Ramp(4800));
    Mix(stream);
    stream.Clear();
    EXPECT_EQ(stream.queuedFrames(), 0u);
    EXPECT_TRUE(Silent(Mix(stream)));
    stream.Push(Ramp(1920, 100.0f));
    EXPECT_FLOAT_EQ(Mix(stream)[0], 100.0f);
}

TEST(AudioStreamTest, FollowsTheOutputsRateAndChannels) {
    AudioStream stream;
    stream.Push(Ramp(4800));
    // A 24 kHz output takes every second frame; a mono one the mean of both sides.
    const auto half = Mix(stream, 10, 2, 24000);
    EXPECT_FLOAT_EQ(half[2], 3.0f);
    EXPECT_FLOAT_EQ(half[3], -3.0f);
    EXPECT_EQ(stream.queuedFrames(), 4800u - 20u);
    const auto mono = Mix(stream, 4, 1, 48000);
    EXPECT_FLOAT_EQ(mono[0], 0.0f);

    AudioStream monoStream({.channels = 1});
    monoStream.Push(std::vector<float>(2000, 0.25f));
    const auto both = Mix(monoStream, 4);
    EXPECT_FLOAT_EQ(both[0], 0.25f);
    EXPECT_FLOAT_EQ(both[1], 0.25f);
}

// One thread pushes in uneven pieces (again, what found no room), another
// plays in blocks: every frame arrives once and in order (and ThreadSanitizer
// sees the hand-over).
TEST(AudioStreamThreadTest, EveryFramePushedOnOneThreadPlaysOnceInOrderOnAnother) {
    constexpr std::size_t kFrames = 200000;
    AudioStream stream({.capacitySeconds = 0.05, .primeSeconds = 0.0});
    const std::vector<float> all = Ramp(kFrames);
    std::atomic<bool> pushedAll{false};
    std::thread producer([&] {
        std::size_t at = 0;
        std::size_t piece = 1;
        while (at < kFrames) {
            const std::size_t n = std::min(piece, kFrames - at);
            at += stream.Push(std::span<const float>(all).subspan(at * 2, n * 2));
            piece = piece % 997 + 13;
            if (stream.queuedFrames() > 2000) {
                std::this_thread::yield();
            }
        }
        pushedAll = true;
    });
    std::vector<float> heard;
    heard.reserve(kFrames);
    std::vector<float> block(256 * 2);
    while (heard.size() < kFrames) {
        std::fill(block.begin(), block.end(), 0.0f);
        stream.MixInto(block, 2, 48000, 1.0f);
        for (std::size_t i = 0; i < block.size(); i += 2) {
            if (block[i] != 0.0f) {
                heard.push_back(block[i]);
                ASSERT_EQ(block[i + 1], -block[i]);
            }
        }
        if (pushedAll && stream.queuedFrames() == 0) {
            break;
        }
    }
    producer.join();
    ASSERT_EQ(heard.size(), kFrames);
    for (std::size_t f = 0; f < kFrames; ++f) {
        ASSERT_EQ(heard[f], static_cast<float>(f + 1)) << "frame " << f;
    }
}

}  // namespace
}  // namespace obl
