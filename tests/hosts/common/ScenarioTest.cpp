// Reading scenario files: every step form, the defaults, and the line and
// reason of what cannot be read.

#include <gtest/gtest.h>

#include <string>

#include "hosts/common/Scenario.h"
#include "tests/support/ResultFailure.h"

namespace obl::app {
namespace {

using Kind = ScenarioStep::Kind;

// Parses scenario text and checks the steps, the defaults and the error messages that result. The
// tests for valid lines go through OnlyStep, which expects exactly one step and hands it back for
// its fields to be compared. On failure it records the parser's message and returns a default
// step, so a loop over many lines goes on to the next one. It uses EXPECT because GoogleTest's
// ASSERT macros cannot be used in a function that returns a value. Texts with several lines, and
// those that must fail, call Parse directly.
ScenarioStep OnlyStep(const std::string& line) {
    const auto p = Scenario::Parse(line);
    EXPECT_EQ(test::Failure(p), std::nullopt);
    EXPECT_TRUE(p && p->steps.size() == 1) << line;
    return p && !p->steps.empty() ? p->steps[0] : ScenarioStep{};
}

TEST(ScenarioTest, ReadsEveryStepWithItsArguments) {
    struct Case {
        const char* line;
        Kind kind;
        const char* text;
        double seconds;
    };
    // Quotes change meaning as well as allowing spaces: a bare none after aim leaves the text
    // empty, while "none" in quotes is an object of that name. Escaped quotes lose their
    // backslashes. Steps that accept no timeout, such as expect-log or quit, still carry
    // DefaultTimeout in seconds.
    const Case cases[] = {
        {"wait 1.5", Kind::Wait, "", 1.5},
        {"wait-for-log \"Startladen: „Ja“ gewählt.\" 5", Kind::WaitForLog, "Startladen: „Ja“ gewählt.", 5},
        {"wait-for-new-log \"x\"", Kind::WaitForNewLog, "x", ScenarioStep::DefaultTimeout},
        {"wait-for-text \"Ohne Antwort\" 2", Kind::WaitForText, "Ohne Antwort", 2},
        {"wait-for-scene Schule 30", Kind::WaitForScene, "Schule", 30},
        {"wait-for-active \"Mein Knopf\"", Kind::WaitForActive, "Mein Knopf", ScenarioStep::DefaultTimeout},
        {"expect-log \"a \\\"b\\\" c\"", Kind::ExpectLog, "a \"b\" c", ScenarioStep::DefaultTimeout},
        {"expect-no-log \"x\"", Kind::ExpectNoLog, "x", ScenarioStep::DefaultTimeout},
        {"expect-text \"x\"", Kind::ExpectText, "x", ScenarioStep::DefaultTimeout},
        {"expect-no-text \"x\"", Kind::ExpectNoText, "x", ScenarioStep::DefaultTimeout},
        {"expect-scene Start", Kind::ExpectScene, "Start", ScenarioStep::DefaultTimeout},
        {"expect-active JaKnopf", Kind::ExpectActive, "JaKnopf", ScenarioStep::DefaultTimeout},
        {"expect-inactive FrageWurzel", Kind::ExpectInactive, "FrageWurzel", ScenarioStep::DefaultTimeout},
        {"look-at JaKnopf   # the yes button", Kind::LookAt, "JaKnopf", ScenarioStep::DefaultTimeout},
        {"aim none", Kind::Aim, "", ScenarioStep::DefaultTimeout},
        {"aim \"none\"", Kind::Aim, "none", ScenarioStep::DefaultTimeout},
        {"xr-aim ErlebnisOefen", Kind::XrAim, "ErlebnisOefen", ScenarioStep::DefaultTimeout},
        {"snapshot frage.png", Kind::Snapshot, "frage.png", ScenarioStep::DefaultTimeout},
        {"press Quiz1Answer2", Kind::Press, "Quiz1Answer2", ScenarioStep::DefaultTimeout},
        {"quit", Kind::Quit, "", ScenarioStep::DefaultTimeout},
    };
    for (const Case& c : cases) {
        const ScenarioStep step = OnlyStep(c.line);
        EXPECT_EQ(step.kind, c.kind) << c.line;
        EXPECT_EQ(step.text, c.text) << c.line;
        // Exact comparison works because 1.5 and the whole numbers in the table have exact double
        // values.
        EXPECT_EQ(step.seconds, c.seconds) << c.line;
    }
}

TEST(ScenarioTest, ReadsNumbersSwitchesAndKeys) {
    const ScenarioStep look = OnlyStep("look -30 12.5");
    EXPECT_EQ(look.values[0], -30.0f);
    EXPECT_EQ(look.values[1], 12.5f);
    const ScenarioStep move = OnlyStep("move 0.5 1.6 -2");
    EXPECT_EQ(move.values[2], -2.0f);
    // Word pairs such as off and on, lost and gained, or up and down end up in the same flag, on.
    EXPECT_FALSE(OnlyStep("headset off").on);
    EXPECT_TRUE(OnlyStep("focus gained").on);
    const ScenarioStep key = OnlyStep("key down Space");
    EXPECT_TRUE(key.on);
    EXPECT_EQ(key.key, Key::Space);
    // Names match without regard to case here, and a digit maps to the key in the number row.
    EXPECT_EQ(KeyNamed("f12"), Key::F12);
    EXPECT_EQ(KeyNamed("q"), Key::Q);
    EXPECT_EQ(KeyNamed("7"), Key::Alpha7);
    // An unknown name gives nullopt, which is how a caller can tell it from a real key.
    EXPECT_EQ(KeyNamed("F13"), std::nullopt);
}

// A grab has two names: the stick goes to text and the object after the word to goes to target. A
// throw has one name, followed by three velocity numbers in values.
TEST(ScenarioTest, ReadsTheHandsStickTargetAndVelocity) {
    const ScenarioStep grab = OnlyStep("grab Stick1 to \"Der Korb\"");
    EXPECT_EQ(grab.kind, Kind::Grab);
    EXPECT_EQ(grab.text, "Stick1");
    EXPECT_EQ(grab.target, "Der Korb");
    const ScenarioStep toss = OnlyStep("throw Stick6 0.5 4 -1.25");
    EXPECT_EQ(toss.kind, Kind::Throw);
    EXPECT_EQ(toss.text, "Stick6");
    EXPECT_EQ(toss.values[0], 0.5f);
    EXPECT_EQ(toss.values[1], 4.0f);
    EXPECT_EQ(toss.values[2], -1.25f);
}

// Blank lines and comments yield no step but still count. The text holds a comment, an empty line,
// one of spaces, wait, another comment and quit, so the two steps sit at 4 and 6. The \r after
// "wait 1" must not become part of the number.
TEST(ScenarioTest, SkipsBlankLinesAndCommentsAndKeepsLineNumbers) {
    const auto p = Scenario::Parse("# a user\n\n   \nwait 1\r\n  # more\nquit\n");
    ASSERT_TRUE(p) << p.error();
    ASSERT_EQ(p->steps.size(), 2u);
    EXPECT_EQ(p->steps[0].line, 4);
    EXPECT_EQ(p->steps[1].line, 6);
}

TEST(ScenarioTest, ALineItCannotReadNamesItsNumberAndWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The to in a grab must be a bare word: in quotes it is taken as a name and the step is
    // refused. A timeout of 0 is refused like a word that is no number. The expect steps check at
    // once, so "expect-log "a" 3" fails on the extra number.
    const Case cases[] = {
        {"wait 1\njump 3", "scenario:2: unknown step 'jump'"},
        {"wait-for-log Startladen",
         "scenario:1: wait-for-log needs a \"TEXT\" in double quotes and an optional TIMEOUT"},
        {"wait-for-text \"x\" soon",
         "scenario:1: wait-for-text: the timeout must be a positive number of seconds, not 'soon'"},
        {"wait-for-scene Start 0",
         "scenario:1: wait-for-scene: the timeout must be a positive number of seconds, not '0'"},
        {"expect-text \"open", "scenario:1: a text in double quotes is not closed"},
        {"expect-log \"a\" 3", "scenario:1: expect-log needs a \"TEXT\" in double quotes"},
        {"look 10", "scenario:1: look needs YAW and PITCH in degrees"},
        {"move 1 two 3", "scenario:1: move: 'two' is not a number"},
        {"wait -1", "scenario:1: wait needs a number of seconds"},
        {"headset maybe", "scenario:1: headset needs off or on"},
        {"key down Hyper", "scenario:1: key: unknown KEY 'Hyper'"},
        {"look-at", "scenario:1: look-at needs a name"},
        {"quit now", "scenario:1: quit takes nothing after it"},
        {"grab Stick1 into Basket", "scenario:1: grab needs STICK to OBJECT"},
        {"grab Stick1 \"to\" Basket", "scenario:1: grab needs STICK to OBJECT"},
        {"grab Stick1 to", "scenario:1: grab needs STICK to OBJECT"},
        {"throw Stick1 1 2", "scenario:1: throw needs STICK and X Y Z in metres per second"},
        {"throw Stick1 1 up 2", "scenario:1: throw: 'up' is not a number"},
        {"press", "scenario:1: press needs a name"},
    };
    for (const Case& c : cases) {
        const auto p = Scenario::Parse(c.text);
        EXPECT_FALSE(p) << c.text;
        // Failure gives nullopt for a successful parse; value_or turns that into an empty text,
        // which matches no row.
        EXPECT_EQ(test::Failure(p).value_or(""), c.error) << c.text;
    }
}

// No line was read, so the message has no number after "scenario:". Its end is the system's text
// for a missing file, which ties the expectation to platforms with that wording.
TEST(ScenarioTest, AFileThatCannotBeReadIsAnError) {
    const auto p = Scenario::Load("/nonexistent/obl.scenario");
    EXPECT_FALSE(p);
    EXPECT_EQ(test::Failure(p).value_or(""),
              "scenario: cannot read '/nonexistent/obl.scenario': No such file or directory");
}

}  // namespace
}  // namespace obl::app
