// `obl run` refuses what it cannot run before the app starts: a setting it
// does not know or a value of the wrong type, and a scenario it cannot read,
// each with exit code 2 and a line naming it. Runs of the whole app exit
// with what happened: a scenario cut short by a signal, an output that could
// not be written, a server that refused the token.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogCapture.h"
#include "hosts/desktop/Obl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace obl::app {
namespace {

using test::TempDir;

class OblRunTest : public ::testing::Test {
protected:
    int Obl(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", "--base-url", "http://127.0.0.1:1", "--data-dir",
                                         (dir / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunObl(args, out, err);
    }

    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(OblRunTest, AnUnknownOrMistypedSettingEndsWithItsName) {
    struct Case {
        const char* set;
        const char* line;
    };
    const Case cases[] = {
        {"Startlader.wartefrist=3", "obl run: --set: no component class 'Startlader' has scene settings\n"},
        {"StartLaden.frist=3", "obl run: --set: StartLaden has no setting 'frist'\n"},
        {"StartLaden.wartefrist=3s", "obl run: --set StartLaden.wartefrist needs a number, not '3s'\n"},
    };
    for (const Case& c : cases) {
        err.str("");
        EXPECT_EQ(Obl({"--set", "StartAuswahl.ausrichtungsFrist=1", "--set", c.set}), 2) << c.set;
        EXPECT_EQ(err.str(), c.line);
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(OblRunTest, AScenarioItCannotReadEndsWithItsLine) {
    TempDir::Write(dir / "kaputt.scenario", "# a user\nwait 1\nwait-for-scene\n");
    EXPECT_EQ(Obl({"--scenario", (dir / "kaputt.scenario").string()}), 2);
    EXPECT_EQ(err.str(), "scenario:3: wait-for-scene needs a name and an optional TIMEOUT\n");

    err.str("");
    EXPECT_EQ(Obl({"--scenario", (dir / "fehlt.scenario").string()}), 2);
    EXPECT_NE(err.str().find("scenario: cannot read"), std::string::npos) << err.str();
}

TEST_F(OblRunTest, ASettingOutsideTheDownloadersLimitsIsRefusedAsObl_syncRefusesIt) {
    const char* const cases[][2] = {
        {"VideoDownloader.maxRetries=-1",
         "obl run: --set VideoDownloader.maxRetries needs a whole number from 0 to "
         "1000, not '-1'\n"},
        {"VideoDownloader.maxRetries=1001",
         "obl run: --set VideoDownloader.maxRetries needs a whole number from 0 to "
         "1000, not '1001'\n"},
        {"VideoDownloader.idleTimeoutSeconds=0",
         "obl run: --set VideoDownloader.idleTimeoutSeconds needs a positive number of seconds, not '0'\n"},
    };
    for (const auto& [set, line] : cases) {
        err.str("");
        EXPECT_EQ(Obl({"--set", set}), 2) << set;
        EXPECT_EQ(err.str(), line);
    }
}

TEST_F(OblRunTest, ATokenFileItCannotReadEndsWithItsName) {
    const std::string missing = (dir / "token").string();
    EXPECT_EQ(Obl({"--token-file", missing}), 2);
    EXPECT_EQ(err.str(), "obl run: cannot read the token file '" + missing + "'\n");
}

// --- runs and their exit codes ------------------------------------------------------

/// Sends SIGTERM to this process once the run has taken over the signal, so
/// that the signal never meets the default action.
class TermOnceHandled {
public:
    TermOnceHandled()
        : _thread([this] {
            for (int i = 0; i < 20000 && !_stop; ++i) {
                struct sigaction current {};
                ::sigaction(SIGTERM, nullptr, &current);
                if (current.sa_handler != SIG_DFL) {
                    ::kill(::getpid(), SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }) {}
    ~TermOnceHandled() {
        _stop = true;
        _thread.join();
    }
    TermOnceHandled(const TermOnceHandled&) = delete;
    TermOnceHandled& operator=(const TermOnceHandled&) = delete;

private:
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

struct RunCase {
    const char* name;
    const char* scenario;
    /// Options after the base URL and data folder; "DIR" stands for the test's folder.
    std::vector<std::string> options;
    int exitCode;
    /// A line the error output holds.
    const char* says;
    bool term = false;
    bool refusingServer = false;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class OblRunExitTest : public OblRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(OblRunExitTest, TheExitCodeSaysWhatHappened) {
    const RunCase& c = GetParam();
    TempDir::Write(dir / "user.scenario", c.scenario);
    TempDir::Write(dir / "a-file", "");
    std::vector<std::string> options;
    for (std::string o : c.options) {
        if (const auto at = o.find("DIR"); at != std::string::npos) {
            o.replace(at, 3, dir.str());
        }
        options.push_back(o);
    }
    const LogCapture log;
    std::optional<test::TestHttpServer> server;
    std::vector<std::string> args = {"run", "--base-url", "http://127.0.0.1:1", "--data-dir", (dir / "data").string()};
    if (c.refusingServer) {
        server.emplace();
        server->ServeStatus("/api/manifest", 401);
        server->ServeStatus("/api/report", 401);
        args[2] = server->BaseUrl();
    }
    args.insert(args.end(), options.begin(), options.end());

    int rc = -1;
    if (c.term) {
        const TermOnceHandled term;
        rc = RunObl(args, out, err);
    } else {
        rc = RunObl(args, out, err);
    }
    EXPECT_EQ(rc, c.exitCode);
    // What the command says goes to its error stream, what the app says to the log.
    std::string said = err.str();
    for (const std::string& m : log.Messages(LogLevel::Error)) {
        said += m + "\n";
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OblRunExitTest,
    ::testing::Values(
        RunCase{"ScenarioCutBySigterm",
                "# a user\nwait-for-log \"never\" 60\n",
                {"--scenario", "DIR/user.scenario"},
                143,
                "scenario:2: stopped by SIGTERM at step wait-for-log\n",
                true},
        RunCase{"FolderAsScenario", "", {"--scenario", "DIR"}, 2, "scenario: cannot read '"},
        RunCase{"EndlessScenario",
                "",
                {"--scenario", "/dev/zero"},
                2,
                "scenario: '/dev/zero' is larger than 1048576 bytes, the most a scenario may have\n"},
        RunCase{"EndlessTokenFile",
                "",
                {"--token-file", "/dev/zero"},
                2,
                "obl run: the token file '/dev/zero' is larger than 65536 bytes, the most a token file may have\n"},
        RunCase{"FullAudioOutput",
                "wait 0.3\n",
                {"--scenario", "DIR/user.scenario", "--audio-out", "/dev/full"},
                1,
                "Audio output: cannot write /dev/full: No space left on device"},
        RunCase{"UnwritableSnapshotFolder",
                "snapshot a.png\n",
                {"--scenario", "DIR/user.scenario", "--snapshots", "DIR/a-file/bilder", "--view-size", "64x36"},
                1,
                "/a-file/bilder/a.png: Not a directory\n"},
        RunCase{"RefusedToken",
                "wait-for-log \"Manifest nicht erreichbar\" 20\n"
                "expect-no-log \"Zugangsschlüssel vom Server abgelehnt\"\n",
                {"--scenario", "DIR/user.scenario"},
                1,
                "scenario:2: expected no log line containing \"Zugangsschlüssel vom Server abgelehnt\", but there "
                "was one\n",
                false,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// VK_ICD_FILENAMES pointing nowhere leaves the loader without a driver, as on a machine without Vulkan.
class IcdFiles {
public:
    explicit IcdFiles(const char* value) {
        if (const char* old = std::getenv("VK_ICD_FILENAMES")) {
            _old = old;
        }
        if (value) {
            setenv("VK_ICD_FILENAMES", value, 1);
        }
    }
    ~IcdFiles() {
        if (_old) {
            setenv("VK_ICD_FILENAMES", _old->c_str(), 1);
        } else {
            unsetenv("VK_ICD_FILENAMES");
        }
    }

private:
    std::optional<std::string> _old;
};

TEST_F(OblRunTest, PicturesAreDrawnWithVulkanWhenThereIsADeviceElseInSoftwareUnlessVulkanWasAskedFor) {
    struct Case {
        const char* renderer;
        const char* icd;
        int exitCode;
        const char* line;
    };
    // With AddressSanitizer the run draws in software unless Vulkan is asked
    // for, and this test asks for no driver: lavapipe's allocations once it
    // is unloaded are beyond LeakSanitizer's naming (see SelectRenderer).
    const Case cases[] = {
#if defined(__SANITIZE_ADDRESS__)
        {"auto", nullptr, 0, "obl: head view drawn in software: a build with AddressSanitizer\n"},
#else
        {"auto", nullptr, 0, "obl: head view drawn with Vulkan on "},
        {"vulkan", nullptr, 0, "obl: head view drawn with Vulkan on "},
#endif
        {"software", nullptr, 0, "obl: head view drawn in software (asked for)\n"},
        {"auto", "/nonexistent/icd.json", 0, "obl: head view drawn in software: "},
        {"vulkan", "/nonexistent/icd.json", 2, "obl run: --renderer vulkan: no Vulkan"},
    };
    TempDir::Write(dir / "bild.scenario", "snapshot bild.png\nquit\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + " " + (c.icd ? c.icd : "(the machine's drivers)"));
        const IcdFiles icd(c.icd);
        const auto pictures = dir / (std::string(c.renderer) + (c.icd ? "-none" : ""));
        err.str("");
        EXPECT_EQ(Obl({"--scenario", (dir / "bild.scenario").string(), "--snapshots", pictures.string(), "--view-size",
                       "64x36", "--renderer", c.renderer}),
                  c.exitCode);
        EXPECT_NE(err.str().find(c.line), std::string::npos) << err.str();
        EXPECT_EQ(std::filesystem::exists(pictures / "bild.png"), c.exitCode == 0);
    }
}

// The desktop's simulated headset sees the head view's picture, 100° across
// its wider side: the quality line counts its pixels per degree.
TEST_F(OblRunTest, TheQualityLineMeasuresTheSimulatedHeadsetsPixelsPerDegree) {
    TempDir::Write(dir / "kurz.scenario", "wait-for-log \"BILDGÜTE: \" 10\nquit\n");
    struct Case {
        const char* size;
        const char* perDegree;
    };
    // Upright, the 100° lie along the height and the width sees 67.7°.
    for (const Case& c : {Case{"1280x720", "Gerät 12.8 px/Grad"}, Case{"720x1280", "Gerät 10.6 px/Grad"}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Obl({"--scenario", (dir / "kurz.scenario").string(), "--view-size", c.size}), 0) << err.str();
        const std::string line = TempDir::Read(dir / "data" / "bildguete.txt");
        EXPECT_NE(line.find("Augenpuffer=" + std::string(c.size) + "; "), std::string::npos) << line;
        EXPECT_NE(line.find(c.perDegree), std::string::npos) << line;
    }
}

// A snapshot step with an absolute path needs no --snapshots folder, and
// the renderer asked for draws it all the same.
TEST_F(OblRunTest, TheRendererAskedForDrawsSnapshotsWithAnAbsolutePathToo) {
    const auto picture = dir / "absolut" / "bild.png";
    std::filesystem::create_directories(picture.parent_path());
    TempDir::Write(dir / "absolut.scenario", "snapshot " + picture.string() + "\nquit\n");
    const std::vector<std::string> run{"--scenario", (dir / "absolut.scenario").string(), "--view-size", "64x36",
                                       "--renderer"};
    auto with = [&](const char* renderer) {
        std::vector<std::string> args = run;
        args.emplace_back(renderer);
        return args;
    };
    EXPECT_EQ(Obl(with("software")), 0);
    EXPECT_NE(err.str().find("obl: head view drawn in software (asked for)\n"), std::string::npos) << err.str();
    EXPECT_TRUE(std::filesystem::exists(picture));

    const IcdFiles none("/nonexistent/icd.json");
    err.str("");
    EXPECT_EQ(Obl(with("vulkan")), 2);
    EXPECT_NE(err.str().find("obl run: --renderer vulkan: no Vulkan"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace obl::app
