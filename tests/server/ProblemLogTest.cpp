// The HTTP layer's warnings: one line per kind a minute, cut to a line's
// length, with the count of what was left out.

#include "server/ProblemLog.h"

#include "server/AccessLog.h"

#include <gtest/gtest.h>

#include <sstream>

namespace obl::server {
namespace {

TEST(ProblemLog, AFloodOfOneKindGivesOneLineAMinuteWithTheCountLeftOut) {
    std::ostringstream text;
    AccessLog log(text);
    ProblemLog problems(log);
    const auto start = ProblemLog::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 500; ++i) {
        problems.Warn("Error processing request from 10.0.0." + std::to_string(i % 7) + ": " + std::string(5000, '<'),
                      start + std::chrono::milliseconds(i));
    }
    problems.Warn("Failed to send data: broken pipe", start);
    problems.Warn("Error processing request from 10.0.0.1", start + std::chrono::seconds(61));

    std::istringstream lines(text.str());
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) {
        logged.push_back(line);
    }
    ASSERT_EQ(logged.size(), 3u) << text.str();
    EXPECT_LT(logged[0].size(), 300u) << "cut to a line";
    EXPECT_NE(logged[1].find("Failed to send data"), std::string::npos) << "another kind has its own minute";
    EXPECT_NE(logged[2].find("(499 more like it left out)"), std::string::npos) << logged[2];
}

}  // namespace
}  // namespace obl::server
