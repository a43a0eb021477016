// Parsing the obl command line: commands, options in both forms, and the
// one-line usage errors.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Version.h"
#include "hosts/desktop/ApiToken.h"
#include "hosts/desktop/CommandLine.h"

#include "hosts/desktop/DataFolder.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::app {
namespace {

using Kind = ParsedCommand::Kind;

// Feeds argument lists to CommandLine::Parse and checks the ParsedCommand that comes back: its
// kind first, then the sync or run options, or the text that help and usage errors carry. Single
// tests cover complete command lines, and two parameterised suites cover the sound options and the
// refused command lines, one table row per case. The tests at the end cover where the API token
// and the default data folder come from. Those functions are handed the environment's values as
// arguments, so the tests don't have to change the process environment.
TEST(CommandLineTest, ParsesASyncWithEveryOption) {
    const ParsedCommand c =
        CommandLine::Parse({"sync", "--experience", "schule", "--base-url=https://c.example/", "--data-dir", "/tmp/d",
                            "--max-retries", "0", "--idle-timeout=2.5", "--ca-file", "ca.pem", "--token-file", "t.txt",
                            "--device-id", "hs-07", "--frame-stats"});
    // Stops here if parsing failed, since the sync fields would then mean nothing, and prints the
    // parser's message as the reason.
    ASSERT_EQ(c.kind, Kind::Sync) << c.text;
    EXPECT_EQ(c.sync.experience, "schule");
    EXPECT_EQ(c.sync.baseUrl, "https://c.example/");
    EXPECT_EQ(c.sync.dataDir, "/tmp/d");
    // Zero retries is a value somebody gave, distinct from the absent value in the next test.
    EXPECT_EQ(c.sync.maxRetries, 0);
    // 2.5 has an exact binary form, so comparing for equality works; a value such as 0.1 would
    // depend on how it was parsed and rounded.
    EXPECT_EQ(c.sync.idleTimeoutSeconds, 2.5f);
    EXPECT_EQ(c.sync.caFile, "ca.pem");
    EXPECT_EQ(c.sync.tokenFile, "t.txt");
    EXPECT_EQ(c.sync.deviceId, "hs-07");
    EXPECT_TRUE(c.sync.frameStats);
}

// Only the two required options are given. The others must come back as nullopt and not as a
// default, so that "not given" can be told from a given value such as 0.
TEST(CommandLineTest, OptionalSettingsStayAbsentWhenNotGiven) {
    const ParsedCommand c = CommandLine::Parse({"sync", "--base-url", "http://127.0.0.1:1", "--experience", "oefen"});
    ASSERT_EQ(c.kind, Kind::Sync) << c.text;
    EXPECT_EQ(c.sync.dataDir, std::nullopt);
    EXPECT_EQ(c.sync.maxRetries, std::nullopt);
    EXPECT_EQ(c.sync.idleTimeoutSeconds, std::nullopt);
    EXPECT_EQ(c.sync.tokenFile, std::nullopt);
    EXPECT_EQ(c.sync.deviceId, std::nullopt);
}

TEST(CommandLineTest, ParsesARunWithEveryOption) {
    const ParsedCommand c = CommandLine::Parse({"run",
                                                "--base-url",
                                                "http://127.0.0.1:8080",
                                                "--data-dir=/tmp/d",
                                                "--ca-file",
                                                "ca.pem",
                                                "--token-file",
                                                "t.txt",
                                                "--device-id=Brille 12",
                                                "--set",
                                                "StartLaden.wartefrist=3",
                                                "--set=VerweilKnopf.verweildauer=1",
                                                "--scenario",
                                                "ja.scenario",
                                                "--print-scene",
                                                "--snapshots",
                                                "bilder",
                                                "--snapshot-every=0.5",
                                                "--view-size",
                                                "320x180",
                                                "--sounds",
                                                "klaenge",
                                                "--renderer",
                                                "software",
                                                "--window"});
    ASSERT_EQ(c.kind, Kind::Run) << c.text;
    EXPECT_EQ(c.run.baseUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(c.run.dataDir, "/tmp/d");
    EXPECT_EQ(c.run.caFile, "ca.pem");
    EXPECT_EQ(c.run.tokenFile, "t.txt");
    EXPECT_EQ(c.run.deviceId, "Brille 12");
    // A repeated --set collects its values in the order given. The value has an equals sign of its
    // own, so the joined form splits at the first one only: "--set=VerweilKnopf.verweildauer=1"
    // gives "VerweilKnopf.verweildauer=1".
    EXPECT_EQ(c.run.settings, (std::vector<std::string>{"StartLaden.wartefrist=3", "VerweilKnopf.verweildauer=1"}));
    EXPECT_EQ(c.run.scenario, "ja.scenario");
    EXPECT_TRUE(c.run.printScene);
    EXPECT_EQ(c.run.renderer, "software");
    EXPECT_EQ(c.run.snapshotDir, "bilder");
    EXPECT_EQ(c.run.snapshotEverySeconds, 0.5);
    EXPECT_EQ(c.run.viewWidth, 320);
    EXPECT_EQ(c.run.viewHeight, 180);
    EXPECT_EQ(c.run.soundsDir, "klaenge");
    EXPECT_TRUE(c.run.window);
    EXPECT_FALSE(c.run.xr);
    // Help wins over the check for required options: the same line without --help would be refused
    // for its missing --base-url.
    EXPECT_EQ(CommandLine::Parse({"run", "--help"}).kind, Kind::Help);
}

TEST(CommandLineTest, ParsesAnOpenXrRun) {
    const ParsedCommand c = CommandLine::Parse({"run", "--base-url", "http://x", "--xr", "--xr-scale=0.5",
                                                "--xr-remote-port", "4242", "--frame-stats", "--snapshots", "d"});
    ASSERT_EQ(c.kind, Kind::Run) << c.text;
    EXPECT_TRUE(c.run.xr);
    // A plain number after --xr-scale is a factor; the next test gives the same option a size
    // instead.
    EXPECT_EQ(c.run.xrScale, 0.5f);
    EXPECT_EQ(c.run.xrRemotePort, 4242);
    EXPECT_TRUE(c.run.frameStats);
    // Snapshots can be combined with --xr, unlike --window, --renderer and --view-size, which the
    // table of bad cases shows being refused.
    EXPECT_EQ(c.run.snapshotDir, "d");
}

TEST(CommandLineTest, AnOpenXrRunTakesAHeadsetsEyeSizeAndARefreshRate) {
    const ParsedCommand c =
        CommandLine::Parse({"run", "--base-url", "http://x", "--xr", "--xr-scale", "1832x1920", "--xr-refresh", "90"});
    ASSERT_EQ(c.kind, Kind::Run) << c.text;
    // The x between two numbers makes this an eye size, width first, stored apart from the factor
    // in xrScale.
    EXPECT_EQ(c.run.xrEyePixels, (std::array<int, 2>{1832, 1920}));
    EXPECT_EQ(c.run.xrRefresh, 90.0f);
    // Stays absent even in an --xr run, so leaving the option out differs from both "on" and
    // "off".
    EXPECT_EQ(c.run.xrVideoLayer, std::nullopt);
}

TEST(CommandLineTest, AnOpenXrRunTurnsTheVideosOwnLayerOnOrOff) {
    for (const auto& [value, on] : {std::pair{"on", true}, std::pair{"off", false}}) {
        const ParsedCommand c =
            CommandLine::Parse({"run", "--base-url", "http://x", "--xr", "--xr-video-layer", value});
        ASSERT_EQ(c.kind, Kind::Run) << c.text;
        // An absent optional doesn't equal false, so the "off" round passes only if the parser
        // really stored a value.
        EXPECT_EQ(c.run.xrVideoLayer, on);
    }
}

// One row of the sound table: the options added to a valid run command and the three fields they
// must produce. All three are checked in every row, so an option that also set a field of another
// one would be noticed.
struct SoundCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> audioOut;
    bool audioDevice;
    // Absent while audioDevice is true means that a device was asked for without naming one.
    std::optional<std::string> deviceName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SoundCase. Without it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundOptionTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundOptionTest, ChoosesTheSoundOutput) {
    std::vector<std::string> args = {"run", "--base-url", "http://x"};
    // Appended to a command that is already complete, so the sound options alone decide the
    // outcome.
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ParsedCommand c = CommandLine::Parse(args);
    ASSERT_EQ(c.kind, Kind::Run) << c.text;
    EXPECT_EQ(c.run.audioOut, GetParam().audioOut);
    EXPECT_EQ(c.run.audioDevice, GetParam().audioDevice);
    EXPECT_EQ(c.run.audioDeviceName, GetParam().deviceName);
}

// The value of --audio-device is optional. A following "Kopfhörer" is taken as the device's name,
// but a following "--print-scene" is not: it stays an option of its own and the name stays absent.
// The lambda turns the row's name into the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundOptionTest,
    ::testing::Values(
        SoundCase{"NoDeviceByDefault", {}, std::nullopt, false, std::nullopt},
        SoundCase{"WavFile", {"--audio-out", "ton.wav"}, "ton.wav", false, std::nullopt},
        SoundCase{"DefaultDevice", {"--audio-device"}, std::nullopt, true, std::nullopt},
        SoundCase{"DefaultDeviceBeforeAnOption", {"--audio-device", "--print-scene"}, std::nullopt, true, std::nullopt},
        SoundCase{"NamedDevice", {"--audio-device", "Kopfhörer"}, std::nullopt, true, "Kopfhörer"},
        SoundCase{"NamedDeviceAfterEquals", {"--audio-device=hw:1"}, std::nullopt, true, "hw:1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTest, DemoAndHelp) {
    // No arguments at all mean the same as "demo".
    EXPECT_EQ(CommandLine::Parse({}).kind, Kind::Demo);
    EXPECT_EQ(CommandLine::Parse({"demo"}).kind, Kind::Demo);
    const ParsedCommand top = CommandLine::Parse({"--help"});
    EXPECT_EQ(top.kind, Kind::Help);
    EXPECT_NE(top.text.find("obl sync"), std::string::npos);
    const ParsedCommand sync = CommandLine::Parse({"sync", "--help"});
    EXPECT_EQ(sync.kind, Kind::Help);
    EXPECT_NE(sync.text.find("OBL_API_TOKEN"), std::string::npos);
    EXPECT_NE(sync.text.find("--token-file"), std::string::npos);
}

TEST(CommandLineTest, VersionPrintsTheProjectsVersionAndTakesNothingElse) {
    const ParsedCommand version = CommandLine::Parse({"--version"});
    // The version has no kind of its own: it travels as Help, with the finished line, newline
    // included, in text. Compared whole, so nothing may be added around it.
    EXPECT_EQ(version.kind, Kind::Help);
    EXPECT_EQ(version.text, std::string("obl ") + Version() + "\n");
    EXPECT_EQ(CommandLine::Parse({"--version", "run"}).kind, Kind::UsageError);
}

// One refused command line and a piece of the message it must give. The rows hold only a piece, so
// the rest of the wording can change without touching the table.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* part;  // a piece of the message
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadCommandLineTest : public ::testing::TestWithParam<BadCase> {};

// Every row must end as a usage error whose text holds the expected piece and no newline, not even
// at the end; whoever prints it has to add one.
TEST_P(BadCommandLineTest, GivesOneLineAndNoCommand) {
    const ParsedCommand c = CommandLine::Parse(GetParam().args);
    ASSERT_EQ(c.kind, Kind::UsageError);
    EXPECT_NE(c.text.find(GetParam().part), std::string::npos) << c.text;
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << "one line";
}

// A complete and valid sync command. Rows built on it differ from it only in what they add, so the
// error can come only from the addition.
const std::vector<std::string> kOk = {"sync", "--experience", "schule", "--base-url", "http://127.0.0.1:9"};

// Adds the extra arguments at the end, which the MissingValue row relies on: "--data-dir" is then
// the last argument, with nothing after it that could pass for its value.
std::vector<std::string> With(std::vector<std::string> extra) {
    std::vector<std::string> a = kOk;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// Some rows look alike but guard different rules. "3x" begins with a valid number, so the whole
// value must be read, and "inf" is a spelling that parsers like strtof accept, so being positive
// isn't enough. "0x10" is a width of 0 and a height of 10, not a hexadecimal number. 70000 is
// above 65535, the highest TCP port. RunXrWithViewSize puts --view-size before --xr, so the
// conflict must be found whatever the order of the options.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLineTest,
    ::testing::Values(
        BadCase{"UnknownCommand", {"run-all"}, "unknown command 'run-all'"},
        BadCase{"UnknownOption", With({"--verbose"}), "unknown option '--verbose'"},
        BadCase{"MissingValue", With({"--data-dir"}), "--data-dir needs a value"},
        BadCase{"EmptyValue", With({"--ca-file="}), "--ca-file needs a non-empty value"},
        BadCase{"MissingExperience", {"sync", "--base-url", "http://x"}, "--experience ID is required"},
        BadCase{"MissingBaseUrl", {"sync", "--experience", "schule"}, "--base-url URL is required"},
        BadCase{"RetriesNotANumber", With({"--max-retries", "drei"}), "--max-retries"},
        BadCase{"RetriesNegative", With({"--max-retries", "-1"}), "--max-retries"},
        BadCase{"RetriesTrailingJunk", With({"--max-retries", "3x"}), "--max-retries"},
        BadCase{"IdleNotANumber", With({"--idle-timeout", "lang"}), "--idle-timeout"},
        BadCase{"IdleZero", With({"--idle-timeout", "0"}), "--idle-timeout"},
        BadCase{"IdleInfinite", With({"--idle-timeout", "inf"}), "--idle-timeout"},
        BadCase{"TokenAsArgument", With({"--token", "geheim"}), "OBL_API_TOKEN"},
        BadCase{"TokenAsArgumentWithEquals", With({"--api-token=geheim"}), "--token-file"},
        BadCase{"DemoWithArguments", {"demo", "x"}, "takes no arguments"},
        BadCase{"RunWithoutBaseUrl", {"run", "--print-scene"}, "obl run: --base-url URL is required"},
        BadCase{"RunUnknownOption",
                {"run", "--base-url", "http://x", "--experience", "schule"},
                "obl run: unknown option '--experience'"},
        BadCase{"RunViewSizeWithoutHeight",
                {"run", "--base-url", "http://x", "--view-size", "640"},
                "--view-size needs WIDTHxHEIGHT"},
        BadCase{"RunViewSizeZero",
                {"run", "--base-url", "http://x", "--view-size", "0x10"},
                "--view-size needs WIDTHxHEIGHT"},
        BadCase{"RunSnapshotEveryWithoutFolder",
                {"run", "--base-url", "http://x", "--snapshot-every", "1"},
                "--snapshot-every needs --snapshots DIR"},
        BadCase{"RunSnapshotEveryZero",
                {"run", "--base-url", "http://x", "--snapshots", "d", "--snapshot-every", "0"},
                "--snapshot-every needs a positive"},
        BadCase{"RunUnknownRenderer",
                {"run", "--base-url", "http://x", "--renderer", "opengl"},
                "--renderer is vulkan, software or auto, not 'opengl'"},
        BadCase{"RunSetWithoutValue", {"run", "--base-url", "http://x", "--set"}, "--set needs a value"},
        BadCase{"RunTwoSoundOutputs",
                {"run", "--base-url", "http://x", "--audio-out", "a.wav", "--audio-device"},
                "--audio-out and --audio-device exclude each other"},
        BadCase{"RunWavWithoutFile", {"run", "--base-url", "http://x", "--audio-out"}, "--audio-out needs a value"},
        BadCase{"RunTokenAsArgument", {"run", "--base-url", "http://x", "--token=geheim"}, "OBL_API_TOKEN"},
        BadCase{"RunXrScaleWithoutXr", {"run", "--base-url", "http://x", "--xr-scale", "2"}, "need --xr"},
        BadCase{"RunXrRemoteWithoutXr", {"run", "--base-url", "http://x", "--xr-remote-port", "1"}, "need --xr"},
        BadCase{"RunXrVideoLayerWithoutXr", {"run", "--base-url", "http://x", "--xr-video-layer", "off"}, "need --xr"},
        BadCase{"RunXrVideoLayerNeitherOnNorOff",
                {"run", "--base-url", "http://x", "--xr", "--xr-video-layer", "yes"},
                "--xr-video-layer is on or off, not 'yes'"},
        BadCase{"RunXrScaleZero", {"run", "--base-url", "http://x", "--xr", "--xr-scale", "0"}, "--xr-scale needs"},
        BadCase{"RunXrEyeSizeZero",
                {"run", "--base-url", "http://x", "--xr", "--xr-scale", "0x1920"},
                "--xr-scale needs a factor from 0.1 to 16 or an eye size WIDTHxHEIGHT, not '0x1920'"},
        BadCase{"RunXrRemotePortTooHigh",
                {"run", "--base-url", "http://x", "--xr", "--xr-remote-port", "70000"},
                "--xr-remote-port needs a TCP port"},
        BadCase{"RunXrWithWindow", {"run", "--base-url", "http://x", "--xr", "--window"}, "no --window"},
        BadCase{"RunXrWithRenderer",
                {"run", "--base-url", "http://x", "--xr", "--renderer", "software"},
                "--xr draws into the runtime's swapchains: no --renderer"},
        BadCase{"RunXrWithViewSize",
                {"run", "--base-url", "http://x", "--view-size", "100x100", "--xr"},
                "--xr draws into the runtime's swapchains: no --view-size"}),
    [](const auto& info) { return std::string(info.param.name); });

// Messages about other unknown options quote the argument, as in "unknown option '--verbose'".
// Here that would put the secret on the terminal and into any log of it, so the text must leave
// the value out.
TEST(CommandLineTest, ATokenGivenAsArgumentIsNotRepeated) {
    const ParsedCommand c = CommandLine::Parse(With({"--token=geheim-123"}));
    EXPECT_EQ(c.text.find("geheim-123"), std::string::npos);
}

TEST(ApiTokenTest, FromTheFileElseTheEnvironment) {
    test::TempDir dir;
    test::TempDir::Write(dir / "token", "  datei-token \nzweite Zeile\n");
    // The file wins over the environment's token given beside it. Only its first line counts,
    // without the spaces around it: "  datei-token " becomes "datei-token".
    EXPECT_EQ(ApiToken::Resolve((dir / "token").string(), "env-token").value(), "datei-token");
    EXPECT_EQ(ApiToken::Resolve(std::nullopt, "env-token\n").value(), "env-token");
    // No token from either source is a success with an empty string, not a failure.
    EXPECT_EQ(ApiToken::Resolve(std::nullopt, nullptr).value(), "");
    // A file that was named but can't be read is a failure. It doesn't fall back to the
    // environment, which would quietly use a different token from the one asked for. The message
    // names the file and must not reveal the environment's token.
    const auto missing = test::Failure(ApiToken::Resolve((dir / "fehlt").string(), "env-token"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find("fehlt"), std::string::npos);
    EXPECT_EQ(missing->find("env-token"), std::string::npos);
}

// The first argument plays XDG_DATA_HOME, the second HOME. The application's own folder "obl" is
// added to whichever base is chosen.
TEST(DataFolderTest, TheDefaultFollowsXdg) {
    EXPECT_EQ(DataFolder::Default("/x/data", "/home/u"), "/x/data/obl");
    // The XDG rules count only absolute paths, so a relative one is treated as if it were not set,
    // just like the null below.
    EXPECT_EQ(DataFolder::Default("relativ", "/home/u"), "/home/u/.local/share/obl");
    EXPECT_EQ(DataFolder::Default(nullptr, "/home/u"), "/home/u/.local/share/obl");
    // An empty home counts as none. Without a base the result is nullopt, not a path such as
    // "/.local/share/obl" at the root of the file system.
    EXPECT_EQ(DataFolder::Default(nullptr, ""), std::nullopt);
    EXPECT_EQ(DataFolder::Default(nullptr, nullptr), std::nullopt);
}

}  // namespace
}  // namespace obl::app
