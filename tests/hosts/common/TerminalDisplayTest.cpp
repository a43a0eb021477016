// The terminal display: the panel's lines as they change, progress lines
// held to a few per second, nothing lost at the end.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "hosts/common/TerminalDisplay.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

namespace obl::app {
namespace {

using Access = VideoDownloaderSeam;

// Runs the terminal display against a real VideoDownloader component whose panel texts the tests
// set through the seam. Each test changes texts, then calls Observe with a time of its own
// choosing, so the rate limit is checked without any waiting. Everything printed lands in one
// string stream, which a test either splits into lines or empties to look only at what comes next.
// The panel has to be created before its texts are updated; until then Observe prints nothing.
class TerminalDisplayTest : public test::EngineTest {
protected:
    TerminalDisplayTest() {
        // Set before the component is created, so the downloader never sees another data folder.
        engine().persistentDataPath = data.str();
        Engine::AwakeBatch batch(engine());
        downloader = &engine().CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    test::TempDir data;
    VideoDownloader* downloader = nullptr;
    // Declared before display, which is constructed with it: members are initialised in this order
    // and destroyed in reverse.
    std::ostringstream out;
    TerminalDisplay display{out};
};

TEST_F(TerminalDisplayTest, PrintsBothLinesAsTheyChange) {
    display.Observe(*downloader, 0.0);
    EXPECT_TRUE(out.str().empty()) << "no panel, nothing to show";

    Access::CreateDownloadUI(*downloader);
    Access::UpdateStatusText(*downloader, "Prüfe Videostand...");
    display.Observe(*downloader, 0.1);
    // Nothing has changed since 0.1, so this call must add no line; the exact list below would
    // show a repeat.
    display.Observe(*downloader, 0.2);
    Access::UpdateOverallText(*downloader, 1, 2, std::string("Herd"));
    Access::UpdateStatusText(*downloader, "Erneuter Versuch (1/3)...");
    display.Observe(*downloader, 0.3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Videos werden geladen...", "Prüfe Videostand...",
                                                 "Video 1 von 2: Herd", "Erneuter Versuch (1/3)..."}));
}

TEST_F(TerminalDisplayTest, ProgressLinesAreHeldToFourASecondAndTheLastOneShows) {
    Access::CreateDownloadUI(*downloader);
    display.Observe(*downloader, 0.0);
    out.str("");
    // The LL suffix makes the product 64-bit; it would overflow a 32-bit int.
    const std::int64_t whole = 1000LL * 1024 * 1024 * 1024 / 100;  // 10 GiB
    double t = 0.0;
    for (int i = 1; i <= 100; ++i) {  // one second of frames, each with new progress
        t += 0.01;
        Access::UpdateGesamtFortschritt(*downloader, whole * i / 100, whole);
        display.Observe(*downloader, t);
    }
    const auto lines = Lines();
    // With a line at 0.01 and one every 0.25 s after it, 0.26, 0.51 and 0.76 follow: four lines.
    // The bounds allow one more or less.
    EXPECT_LE(lines.size(), 5u);
    EXPECT_GE(lines.size(), 3u);
    Access::UpdateStatusText(*downloader, "Alle Videos geladen!");
    display.Observe(*downloader, t + 0.01);
    const auto after = Lines();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], "100 %  ·  10,00 / 10,00 GB") << "the newest progress shows before the message";
    EXPECT_EQ(after.back(), "Alle Videos geladen!");
}

TEST_F(TerminalDisplayTest, AHeldBackLineShowsWhenTheIntervalHasPassed) {
    Access::CreateDownloadUI(*downloader);
    display.Observe(*downloader, 0.0);
    Access::UpdateGesamtFortschritt(*downloader, 10, 100);
    display.Observe(*downloader, 0.01);
    Access::UpdateGesamtFortschritt(*downloader, 20, 100);
    display.Observe(*downloader, 0.02);
    out.str("");
    display.Observe(*downloader, 0.1);
    EXPECT_TRUE(out.str().empty());
    // No text changed since 0.02, yet the held 20 % line comes out now that the interval is over.
    display.Observe(*downloader, 0.3);
    EXPECT_EQ(out.str(), "20 %  ·  0,00 / 0,00 GB\n");
}

}  // namespace
}  // namespace obl::app
