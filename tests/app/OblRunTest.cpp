// `obl run` refuses what it cannot run before the app starts: a setting it
// does not know or a value of the wrong type, and a scenario it cannot read,
// each with exit code 2 and a line naming it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Obl.h"
#include "tests/support/TempDir.h"

namespace obl::app {
namespace {

using test::TempDir;

class OblRunTest : public ::testing::Test {
protected:
    // Runs the command inside the test process with its output in the two streams. The data folder
    // lies in the test's temporary folder, so no run touches the user's own data; `extra` follows
    // the required options.
    int Obl(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", "--base-url", "http://127.0.0.1:1", "--data-dir",
                                         (dir / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunObl(args, out, err);
    }

    TempDir dir;
    std::ostringstream out;
    // Collects the text of every call in a test. Tests that compare it exactly clear it between
    // calls.
    std::ostringstream err;
};

TEST_F(OblRunTest, AnUnknownOrMistypedSettingEndsWithItsName) {
    struct Case {
        const char* set;
        const char* line;
    };
    // One mistake at each level: the class, the field and the value. "3s" starts with a number but
    // is refused because of what follows it.
    const Case cases[] = {
        {"Startlader.wartefrist=3", "obl run: --set: no component class 'Startlader' has scene settings\n"},
        {"StartLaden.frist=3", "obl run: --set: StartLaden has no setting 'frist'\n"},
        {"StartLaden.wartefrist=3s", "obl run: --set StartLaden.wartefrist needs a number, not '3s'\n"},
    };
    for (const Case& c : cases) {
        err.str("");
        // A valid setting goes first, so the error has to come from the second one and name it,
        // and a good setting must not end the check early.
        EXPECT_EQ(Obl({"--set", "StartAuswahl.ausrichtungsFrist=1", "--set", c.set}), 2) << c.set;
        EXPECT_EQ(err.str(), c.line);
    }
    // The stream is not cleared in the loop, so this holds for all three calls.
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

TEST_F(OblRunTest, ATokenFileItCannotReadEndsWithItsName) {
    // Only the path is built here; nothing is written, so the file does not exist.
    const std::string missing = (dir / "token").string();
    EXPECT_EQ(Obl({"--token-file", missing}), 2);
    EXPECT_EQ(err.str(), "obl run: cannot read the token file '" + missing + "'\n");
}

}  // namespace
}  // namespace obl::app
