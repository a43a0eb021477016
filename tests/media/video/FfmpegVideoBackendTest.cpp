/*
 * Plays short clips, made on first use with the ffmpeg program, through a VideoPlayer on the
 * FFmpeg backend and checks pictures, sound, seeking, end events, dropped pictures and errors. Two
 * clocks are at work: the player's time moves only with the seconds given to Step, while the
 * decoder runs on a thread of its own in real time. WaitFor bridges them by running frames of zero
 * length until a condition holds, and PlayFor does so after each frame. The fixture installs the
 * backend as the default for players and takes it out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "engine/RenderTexture.h"
#include "engine/SceneObject.h"
#include "engine/VideoPlayer.h"
#include "media/video/FfmpegVideoBackend.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

using namespace std::chrono_literals;

// Runs the `ffmpeg` program with `args`; true when it succeeded.
bool RunFfmpeg(std::vector<std::string> args) {
    // These go in front of the caller's options: -nostdin keeps ffmpeg from reading the terminal,
    // -y lets it overwrite.
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    return test::RunProgram(std::move(args)) == 0;
}

// The clips every test plays, made once per run with the `ffmpeg` program.
struct Clips {
    test::TempDir dir;
    std::string red;        // 10 pictures of solid red, 320×160 at 25 fps, no sound
    std::string redBlue;    // 0.4 s red, then 0.4 s blue
    std::string withSound;  // 1 s of pictures and a 440 Hz tone
    std::string truncated;  // the first half of withSound: its index is missing
    std::string keyed;      // 2 s of pictures at 25 fps, a key frame every fifth
    std::string random;     // 64 KiB of noise
    std::string empty;
    // Never written, so opening it fails.
    std::string missing;

    Clips() {
        red = (dir / "red.mp4").string();
        redBlue = (dir / "red-blue.mp4").string();
        withSound = (dir / "with-sound.mp4").string();
        truncated = (dir / "truncated.mp4").string();
        keyed = (dir / "keyed.mp4").string();
        random = (dir / "random.mp4").string();
        empty = (dir / "empty.mp4").string();
        missing = (dir / "missing.mp4").string();
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // Output options must stand before the file they apply to, so the codec goes in just ahead
        // of the last argument, which has to be the output path.
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end() - 1, h264.begin(), h264.end());
            return args;
        };
        // The first failure ends the chain and leaves made false. At 25 pictures a second the
        // clips hold 10, 20, 25 and 50 pictures. The drawbox paints the lower half of the red clip
        // blue, which lets ExpectUpright tell top from bottom.
        made = RunFfmpeg(with({"-f", "lavfi", "-i",
                               "color=c=red:s=320x160:r=25:d=0.4,drawbox=y=80:w=320:h=80:color=blue:t=fill", red})) &&
               RunFfmpeg(with({"-f", "lavfi", "-i", "color=c=red:s=320x160:r=25:d=0.4", "-f", "lavfi", "-i",
                               "color=c=blue:s=320x160:r=25:d=0.4", "-filter_complex", "[0][1]concat=n=2:v=1:a=0",
                               redBlue})) &&
               RunFfmpeg(with({"-f", "lavfi", "-i", "testsrc2=s=320x160:r=25:d=1", "-f", "lavfi", "-i",
                               "sine=f=440:d=1", "-c:a", "aac", "-shortest", withSound})) &&
               RunFfmpeg(with({"-f", "lavfi", "-i", "testsrc2=s=320x160:r=25:d=2", "-g", "5", keyed}));
        // ffmpeg writes an mp4's index at the end unless told otherwise, so the first half has
        // pictures but nothing to find them with.
        const std::string whole = test::TempDir::Read(withSound);
        test::TempDir::Write(truncated, whole.substr(0, whole.size() / 2));
        std::mt19937 noise(20261223);
        std::string bytes(64 * 1024, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(noise() & 0xff);
        }
        test::TempDir::Write(random, bytes);
        test::TempDir::Write(empty, "");
    }
    bool made = false;
};

const Clips& TestClips() {
    static const Clips clips;
    return clips;
}

struct Listener {
    int prepared = 0;
    int ends = 0;
    std::vector<std::string> errors;
    void OnPrepared(VideoPlayer*) { ++prepared; }
    void OnEnd(VideoPlayer*) { ++ends; }
    void OnError(VideoPlayer*, const std::string& message) { errors.push_back(message); }
};

class FfmpegVideoBackendTest : public test::EngineTest {
protected:
    static constexpr double Frame = 1.0 / 60.0;

    void SetUp() override {
        ASSERT_TRUE(TestClips().made) << "the ffmpeg program could not make the test clips";
        FfmpegVideoBackend::InstallAsDefault({.decoderThreads = 2});
    }
    // The default factory is shared by all players; an empty one keeps this backend out of later
    // tests in the same program.
    void TearDown() override { VideoPlayer::SetDefaultBackendFactory({}); }

    // A player on scaled time, as the experiences use it.
    VideoPlayer& MakePlayer(const std::string& path) {
        auto& player = engine().CreateObject("Player").AddComponent<VideoPlayer>();
        // Cleared before the first Step, so that preparing and playing start only when a test
        // asks.
        player.playOnAwake = false;
        player.source = VideoSource::Url;
        player.url = "file://" + path;
        player.timeReference = VideoTimeReference::InternalTime;
        player.prepareCompleted.Subscribe(&_listener, &Listener::OnPrepared);
        player.loopPointReached.Subscribe(&_listener, &Listener::OnEnd);
        player.errorReceived.Subscribe(&_listener, &Listener::OnError);
        Step();
        return player;
    }

    // Runs frames in which no time passes until `done` holds: the decoder
    // works on its own thread, so only the wall clock brings it on.
    bool WaitFor(const std::function<bool()>& done) {
        // At least 1 ms a round gives the decoder 20 s or more before giving up. done is asked
        // once more at the end, so a timeout comes back as false.
        for (int i = 0; i < 20000 && !done(); ++i) {
            std::this_thread::sleep_for(1ms);
            Step(0.0);
        }
        return done();
    }

    VideoPlayer& Prepared(const std::string& path) {
        VideoPlayer& player = MakePlayer(path);
        player.Prepare();
        // An error ends the wait too, so a clip that cannot be opened shows up at once and not
        // after the full timeout. Callers still have to look at isPrepared.
        EXPECT_TRUE(WaitFor([&] { return player.isPrepared() || !_listener.errors.empty(); }));
        return player;
    }

    // The index of the picture due at the player's time.
    static std::int64_t DueFrame(const VideoPlayer& player) {
        // The small margin keeps a time a hair under a picture's start from naming the picture
        // before. At the very end of the red clip 0.4 × 25 is 10, one past the last index, hence
        // the limit to 9.
        const auto due = static_cast<std::int64_t>(std::floor(player.time() * player.frameRate() + 1e-6));
        return std::min(due, static_cast<std::int64_t>(player.frameCount()) - 1);
    }

    // Plays on for `seconds` in frames of 1/60 s, letting the decoder bring
    // each frame's picture before the next frame.
    void PlayFor(VideoPlayer& player, double seconds) {
        // Adding up 1/60 s is inexact; the 1e-9 keeps rounding from making 13 frames of 0.2 s
        // where 12 are meant.
        for (double played = 0.0; played + 1e-9 < seconds; played += Frame) {
            Step(Frame);
            // A failed ASSERT leaves only this helper; the calling test runs on. A player that is
            // no longer prepared has no picture to wait for.
            ASSERT_TRUE(WaitFor([&] { return !player.isPrepared() || player.frame() >= DueFrame(player); }));
        }
    }

    static FfmpegVideoBackend& BackendOf(VideoPlayer& player) {
        return dynamic_cast<FfmpegVideoBackend&>(*player.backend());
    }

    static void ExpectColour(const RenderTexture& texture, int x, int y, std::array<int, 3> rgb) {
        const auto pixels = texture.Pixels();
        // Four bytes a pixel: (160, 80) in a texture 320 wide is at (80 × 320 + 160) × 4 = 103040.
        const std::size_t at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture.width()) + static_cast<std::size_t>(x)) * 4;
        ASSERT_LT(at + 3, pixels.size());
        for (std::size_t c = 0; c < 3; ++c) {
            // Lossy coding and the way through YUV shift the colours a little. The clips carry no
            // alpha, so that value is filled in and must be exact.
            EXPECT_NEAR(pixels[at + c], rgb[c], 12) << "channel " << c << " at " << x << "," << y;
        }
        EXPECT_EQ(pixels[at + 3], 255);
    }

    // The red clip's picture the right way up: the texture keeps its rows
    // from the bottom, so blue comes first.
    static void ExpectUpright(const RenderTexture& texture) {
        ExpectColour(texture, 0, 0, {0, 0, 255});
        // Two rows off the middle, since coding and scaling blur the edge between the colours:
        // rows 78 and 82 of 160.
        ExpectColour(texture, texture.width() - 1, texture.height() / 2 - 2, {0, 0, 255});
        ExpectColour(texture, 0, texture.height() / 2 + 2, {255, 0, 0});
        ExpectColour(texture, texture.width() - 1, texture.height() - 1, {255, 0, 0});
    }

    Listener _listener;
};

TEST_F(FfmpegVideoBackendTest, PreparedVideoReportsItsPropertiesAndShowsItsFirstPicture) {
    VideoPlayer& player = Prepared(TestClips().red);
    ASSERT_TRUE(player.isPrepared());
    EXPECT_EQ(_listener.prepared, 1);
    EXPECT_TRUE(_listener.errors.empty());
    EXPECT_EQ(player.frameCount(), 10u);
    EXPECT_FLOAT_EQ(player.frameRate(), 25.0f);
    EXPECT_NEAR(player.length(), 0.4, 1e-3);
    EXPECT_EQ(player.audioTrackCount(), 0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.frame(), 0);

    player.targetTexture = std::make_shared<RenderTexture>(320, 160);
    Step(0.0);
    ExpectUpright(*player.targetTexture);

    // A released texture gets the picture again, although its store went
    // into the texture the first time.
    player.targetTexture->Release();
    // Pixels may be empty after Release, so the size is tested before the first pixel's alpha,
    // which tells that a picture is in.
    ASSERT_TRUE(WaitFor([&] { return player.targetTexture->Pixels().size() && player.targetTexture->Pixels()[3]; }));
    ExpectUpright(*player.targetTexture);
}

TEST_F(FfmpegVideoBackendTest, TextureOfAnotherSizeGetsThePictureFitted) {
    VideoPlayer& player = Prepared(TestClips().red);
    // The clip is 2:1 and this texture 4:3. The picture has to fill it to the corners, without
    // bars, for ExpectUpright to hold.
    player.targetTexture = std::make_shared<RenderTexture>(64, 48);
    Step(0.0);
    ExpectUpright(*player.targetTexture);
    player.Play();
    PlayFor(player, 0.2);  // the decoder now brings pictures at the texture's size
    ExpectUpright(*player.targetTexture);
}

TEST_F(FfmpegVideoBackendTest, EndIsReachedOnceWithTheLastPictureShown) {
    VideoPlayer& player = Prepared(TestClips().red);
    player.Play();
    PlayFor(player, 1.0);
    EXPECT_EQ(_listener.ends, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.isPrepared());
    EXPECT_NEAR(player.time(), player.length(), 1e-9);
    EXPECT_EQ(player.frame(), 9);
}

TEST_F(FfmpegVideoBackendTest, FastForwardReachesTheEndOnceAndShowsTheLastPicture) {
    VideoPlayer& player = Prepared(TestClips().withSound);
    player.playbackSpeed = 20.0f;
    player.Play();
    // Six frames at 20 times the speed move the clock by 2 s, past the end of the 1 s clip. The
    // last of its 25 pictures has index 24.
    PlayFor(player, 0.1);
    EXPECT_EQ(_listener.ends, 1);
    EXPECT_NEAR(player.time(), player.length(), 1e-9);
    EXPECT_TRUE(WaitFor([&] { return player.frame() == 24; }));
}

TEST_F(FfmpegVideoBackendTest, LoopingReachesTheEndOncePerWrap) {
    VideoPlayer& player = Prepared(TestClips().red);
    player.isLooping = true;
    player.Play();
    PlayFor(player, 1.0);  // 0.4 s a round: two wraps
    EXPECT_EQ(_listener.ends, 2);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.time(), 0.2, 0.02);
    // The third round stands at 0.2 s, so another 0.25 s passes its end at 0.4 s once.
    PlayFor(player, 0.25);
    EXPECT_EQ(_listener.ends, 3);
}

TEST_F(FfmpegVideoBackendTest, TimeScaleZeroFreezesPictureAndSound) {
    VideoPlayer& player = Prepared(TestClips().withSound);
    EXPECT_EQ(player.audioTrackCount(), 1);
    player.Play();
    PlayFor(player, 0.5);
    // At 48 kHz one frame of 1/60 s is 800 samples; the rest of the 2048 allowed below is left for
    // the packet.
    const FfmpegVideoBackend& backend = BackendOf(player);
    // The sound fell due with the clock: half a second at 48 kHz, give or take
    // what the clip's first packet and one frame make.
    EXPECT_NEAR(static_cast<double>(backend.audioFramesPlayed()), 24000.0, 2048.0);

    engine().SetTimeScale(0.0f);
    const double time = player.time();
    const auto frame = player.frame();
    const auto sound = backend.audioFramesPlayed();
    // 30 frames go by with real steps, yet nothing of them reaches the player's scaled time, so
    // the comparisons below can be exact.
    PlayFor(player, 0.5);
    EXPECT_DOUBLE_EQ(player.time(), time);
    EXPECT_EQ(player.frame(), frame);
    EXPECT_EQ(backend.audioFramesPlayed(), sound);
    EXPECT_TRUE(player.isPlaying());

    engine().SetTimeScale(1.0f);
    PlayFor(player, 0.25);
    EXPECT_NEAR(player.time(), time + 0.25, 0.02);
    EXPECT_GT(backend.audioFramesPlayed(), sound);
}

// Keeps the last block the mixer hands over.
class LastBlockSink final : public AudioSink {
public:
    void Write(std::span<const float> block, int, int) override { last.assign(block.begin(), block.end()); }
    std::vector<float> last;
};

double Rms(const std::vector<float>& block) {
    double sum = 0.0;
    for (float s : block) {
        sum += static_cast<double>(s) * s;
    }
    return block.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(block.size()));
}

TEST_F(FfmpegVideoBackendTest, TheDecodedToneReachesTheMixThroughItsSourceAndVolumeZeroSilencesIt) {
    auto sink = std::make_unique<LastBlockSink>();
    // Taken before the sink moves into the mixer, which owns it from then on; valid as long as the
    // mixer lives.
    LastBlockSink& heard = *sink;
    // The mixer is never started, so no audio thread runs: blocks are made only where this test
    // calls RenderBlock.
    AudioMixer mixer(std::move(sink));
    VideoPlayer& player = Prepared(TestClips().withSound);
    auto& soundName = player.gameObject().AddComponent<AudioSource>();
    player.audioOutputMode = VideoAudioOutputMode::AudioSource;
    player.SetTargetAudioSource(0, &soundName);
    player.Play();
    // Frames of 1/60 s and 10 ms blocks side by side, as host and audio thread go.
    double blocksDue = 0.0;
    const auto playFor = [&](double seconds) {
        for (double played = 0.0; played + 1e-9 < seconds; played += Frame) {
            PlayFor(player, Frame);
            // A frame is worth 1.67 blocks. blocksDue carries the remainder on, also between calls
            // of playFor, so three frames come to about five blocks.
            for (blocksDue += Frame * 100.0; blocksDue >= 1.0; blocksDue -= 1.0) {
                mixer.RenderBlock();
            }
        }
    };
    playFor(0.3);
    // The mono tone at ffmpeg's default amplitude of 1/8, spread on both
    // sides at −3 dB: RMS 1/8 × 0.707 / √2.
    EXPECT_NEAR(Rms(heard.last), 0.0625, 0.01);
    soundName.volume = 0.0f;
    playFor(0.1);
    EXPECT_EQ(Rms(heard.last), 0.0);
    soundName.volume = 1.0f;
    playFor(0.1);
    EXPECT_NEAR(Rms(heard.last), 0.0625, 0.01);
    EXPECT_EQ(soundName.stream().framesDropped(), 0u);
}

TEST_F(FfmpegVideoBackendTest, SeekShowsThePictureAtTheTarget) {
    VideoPlayer& player = Prepared(TestClips().redBlue);
    player.targetTexture = std::make_shared<RenderTexture>(320, 160);
    // time() jumps to the target at once, while the picture comes later from the decoder. 0.6 × 25
    // is picture 15, in the blue half; 0.1 × 25 is 2.5, so picture 2, in the red one.
    player.SetTime(0.6);
    EXPECT_NEAR(player.time(), 0.6, 1e-9);
    ASSERT_TRUE(WaitFor([&] { return player.frame() == 15; }));
    ExpectColour(*player.targetTexture, 160, 80, {0, 0, 255});

    player.SetTime(0.1);
    ASSERT_TRUE(WaitFor([&] { return player.frame() == 2; }));
    ExpectColour(*player.targetTexture, 160, 80, {255, 0, 0});

    player.SetTime(99.0);  // clamped to the end, where the last picture stands
    EXPECT_NEAR(player.time(), player.length(), 1e-9);
    ASSERT_TRUE(WaitFor([&] { return player.frame() == 19; }));
    ExpectColour(*player.targetTexture, 160, 80, {0, 0, 255});
}

TEST_F(FfmpegVideoBackendTest, StopAndPrepareAgainStartsAfresh) {
    VideoPlayer& player = Prepared(TestClips().red);
    player.Play();
    PlayFor(player, 0.2);
    player.Stop();
    EXPECT_FALSE(player.isPrepared());
    EXPECT_EQ(player.frame(), -1);
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
    // A different clip, so that a count left over from the first would show: 20 pictures and not
    // 10.
    player.url = "file://" + TestClips().redBlue;
    player.Prepare();
    ASSERT_TRUE(WaitFor([&] { return player.isPrepared(); }));
    EXPECT_EQ(_listener.prepared, 2);
    EXPECT_EQ(player.frameCount(), 20u);
    EXPECT_EQ(player.frame(), 0);
}

TEST_F(FfmpegVideoBackendTest, DestroyedWhilePreparingOrPlayingEndsItsThreads) {
    // Nothing to assert beyond a clean end: the sanitizer builds catch a
    // thread left running, a leak or a use after free.
    for (const std::string* path : {&TestClips().withSound, &TestClips().red}) {
        // The backend is used directly here, without a player, and takes a plain path. preparing
        // is never advanced, so it is destroyed at whatever point its threads have reached.
        FfmpegVideoBackend preparing;
        preparing.Prepare(*path);
        FfmpegVideoBackend playing;
        playing.Prepare(*path);
        for (int i = 0; i < 5000 && !playing.Advance(0.0).prepareCompleted; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        playing.Play();
        playing.Advance(0.1);
        playing.Prepare(TestClips().redBlue);  // the first decoder is left to wind down
    }
}

// A run that cannot keep up: the frames stall, the decoder passes over the
// pictures it is too late for, and each video counts them and warns once.
class DroppedPicturesTest : public FfmpegVideoBackendTest {
protected:
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (const std::string& m : _log.Messages(LogLevel::Warning)) {
            if (m.find("fell behind") != std::string::npos) {
                out.push_back(m);
            }
        }
        return out;
    }
    LogCapture _log;
};

TEST_F(DroppedPicturesTest, PlaybackThatKeepsUpShowsEveryPictureAndWarnsOfNothing) {
    VideoPlayer& player = Prepared(TestClips().keyed);
    player.Play();
    PlayFor(player, 0.8);
    const PictureCounts counts = BackendOf(player).pictureCounts();
    EXPECT_GE(counts.shown, 20u);
    EXPECT_EQ(counts.skipped, 0u);
    EXPECT_EQ(counts.late, 0u);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(DroppedPicturesTest, StalledFramesCountWhatWasNotShownAndWarnOnceNamingTheFirstStretch) {
    VideoPlayer& player = Prepared(TestClips().keyed);
    player.Play();
    PlayFor(player, 0.2);
    // One frame takes the clock over 20 pictures, with no wait for the decoder. All steps of this
    // test add up to 1.8 s of the 2 s clip, so its end stays out of the counts.
    Step(0.8);  // a stall: the clock is far ahead of the pictures
    PlayFor(player, 0.2);
    const PictureCounts stalled = BackendOf(player).pictureCounts();
    // Whether a picture is skipped or late depends on how far the decoder was, so only the sum is
    // tested, with room for pictures already decoded.
    EXPECT_GT(stalled.skipped + stalled.late, 10u) << "of 20 pictures due in the stall";
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0].rfind("obl: video keyed.mp4 fell behind: pictures ", 0), 0u) << Warnings()[0];

    Step(0.5);
    PlayFor(player, 0.1);
    EXPECT_EQ(Warnings().size(), 1u) << "one warning a video";
    // Read before Stop, because the closing line must carry these same numbers.
    const PictureCounts counts = BackendOf(player).pictureCounts();
    EXPECT_GT(counts.skipped + counts.late, stalled.skipped + stalled.late);

    player.Stop();
    const std::string closing = "obl: video keyed.mp4: " + PictureTally::Describe(counts);
    const std::vector<std::string> infos = _log.Messages(LogLevel::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), closing), infos.end()) << closing;
    EXPECT_NE(PictureTally::Report("obl run:").find("obl run: video keyed.mp4: "), std::string::npos);
}

TEST_F(DroppedPicturesTest, FastForwardPassesOverPicturesWithoutCountingThem) {
    VideoPlayer& player = Prepared(TestClips().keyed);
    player.playbackSpeed = 20.0f;
    player.Play();
    // Three frames at 20 times the speed cover 1 s, some 8 pictures a frame, so most cannot be
    // shown; at this speed that does not count as falling behind.
    PlayFor(player, 0.05);
    const PictureCounts counts = BackendOf(player).pictureCounts();
    EXPECT_EQ(counts.skipped + counts.late, 0u);
    EXPECT_TRUE(Warnings().empty());
}

struct BadFile {
    std::string name;
    // A pointer to the member, not a path: the cases are built before any test runs, and a path
    // would need the clips made by then.
    std::string Clips::*path;
    std::string error;
    friend void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }
};

class FfmpegVideoBackendErrorTest : public FfmpegVideoBackendTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(FfmpegVideoBackendErrorTest, RaisesTheErrorEventWithFfmpegsMessage) {
    VideoPlayer& player = MakePlayer(TestClips().*GetParam().path);
    // Play without Prepare has to open the file itself, and the error arrives in a later frame as
    // an event.
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return !_listener.errors.empty(); }));
    // The whole list is compared, so exactly one error may have come; the half second run below
    // checks that it is not raised again.
    EXPECT_EQ(_listener.errors, std::vector<std::string>{GetParam().error});
    EXPECT_EQ(_listener.prepared, 0);
    EXPECT_FALSE(player.isPrepared());
    EXPECT_FALSE(player.isPlaying());
    RunFor(0.5);
    EXPECT_EQ(_listener.errors.size(), 1u);
}

// The first text is the system's for a missing file, the other is FFmpeg's own for data it cannot
// read.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, FfmpegVideoBackendErrorTest,
    ::testing::Values(BadFile{"Missing", &Clips::missing, "No such file or directory"},
                      BadFile{"Empty", &Clips::empty, "Invalid data found when processing input"},
                      BadFile{"Truncated", &Clips::truncated, "Invalid data found when processing input"},
                      BadFile{"RandomBytes", &Clips::random, "Invalid data found when processing input"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace obl::media
