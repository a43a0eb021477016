// The HTTP layer's warnings: one line per kind a minute, cut to a line's
// length, with the count of what was left out.

#include "server/ProblemLog.h"

#include "server/AccessLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace obl::server {
namespace {

TEST(ProblemLog, AFloodOfOneKindGivesOneLineAMinuteWithTheCountLeftOut) {
    std::ostringstream text;
    AccessLog log(text);
    ProblemLog problems(log);
    // Times are handed in, so the test moves past a minute without sleeping.
    const auto start = ProblemLog::Clock::time_point{} + std::chrono::hours(1);
    // The 500 calls span 499 ms, all inside one minute. Their addresses differ through i % 7 and
    // still count as one kind, so the first is written and 499 are held back.
    for (int i = 0; i < 500; ++i) {
        problems.Warn("Error processing request from 10.0.0." + std::to_string(i % 7) + ": " + std::string(5000, '<'),
                      start + std::chrono::milliseconds(i));
    }
    problems.Warn("Failed to send data: broken pipe", start);
    // At 61 seconds the first line's minute is over, so this one is written and carries the 499.
    // It also shows that the long tail of the earlier messages does not make them another kind.
    problems.Warn("Error processing request from 10.0.0.1", start + std::chrono::seconds(61));

    std::istringstream lines(text.str());
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) {
        logged.push_back(line);
    }
    // The three lines are the first of the flood, the broken pipe and the late one, in the order
    // they were written.
    ASSERT_EQ(logged.size(), 3u) << text.str();
    EXPECT_LT(logged[0].size(), 300u) << "cut to a line";
    EXPECT_NE(logged[1].find("Failed to send data"), std::string::npos) << "another kind has its own minute";
    EXPECT_NE(logged[2].find("(499 more like it left out)"), std::string::npos) << logged[2];
}

// Every manifest request meets the same file outside the content root: its
// warning once a minute, while another path has its own line.
TEST(ProblemLog, EachDistinctWarningOnceAMinuteWholeAsItIs) {
    std::ostringstream text;
    AccessLog log(text);
    ProblemLog problems(log);
    const auto start = ProblemLog::Clock::time_point{} + std::chrono::hours(1);
    // Longer than the 300 characters that a line from Warn() stays below in the test above, so any
    // cut would show.
    const std::string longPath = "outside the content root, not served: /srv/" + std::string(300, 'a') + "/1.mp4";
    // Three texts repeated within 99 ms give three lines. The call at 61 seconds adds the fourth,
    // which the newline count below expects.
    for (int i = 0; i < 100; ++i) {
        problems.WarnDistinct("outside the content root, not served: /srv/obl/schule/1.mp4",
                              start + std::chrono::milliseconds(i));
        problems.WarnDistinct("outside the content root, not served: /srv/obl/schule/2.mp4",
                              start + std::chrono::milliseconds(i));
        problems.WarnDistinct(longPath, start + std::chrono::milliseconds(i));
    }
    problems.WarnDistinct("outside the content root, not served: /srv/obl/schule/1.mp4",
                          start + std::chrono::seconds(61));

    const std::string logged = text.str();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 4) << logged;
    EXPECT_NE(logged.find("/srv/obl/schule/2.mp4"), std::string::npos) << logged;
    // Dropping the first 40 characters leaves the long path almost whole, down to its file name,
    // and that must appear unbroken.
    EXPECT_NE(logged.find(longPath.substr(40)), std::string::npos) << "the operator's path is not cut";
    // The count belongs to this one text: 100 calls, one written, 99 held back. Repeats of the
    // other two paths are not added in.
    EXPECT_NE(logged.find("schule/1.mp4 (99 more like it left out)"), std::string::npos) << logged;
}

}  // namespace
}  // namespace obl::server
