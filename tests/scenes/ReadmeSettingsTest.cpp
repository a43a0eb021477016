// The README's list of what `--set` knows is checked against the settings
// table, so neither can gain or lose a setting without the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/SettingsRegistry.h"

namespace obl::scenes {
namespace {

std::string ReadmeText() {
    std::ifstream in(std::string(OBL_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The names of the README's sentence "The settings `--set` knows: … (the
/// list lives …)", with "`.field`" read as a field of the class named
/// before it.
std::vector<std::string> ReadmeSettings(const std::string& readme) {
    const std::string start = "The settings `--set` knows:";
    const auto from = readme.find(start);
    const auto to = readme.find("(the list lives", from);
    if (from == std::string::npos || to == std::string::npos) {
        return {};
    }
    const std::string list = readme.substr(from + start.size(), to - from - start.size());
    const std::regex name("`([A-Za-z]*)\\.([A-Za-z]+)`");
    std::vector<std::string> names;
    std::string className;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator(); ++it) {
        if (!(*it)[1].str().empty()) {
            className = (*it)[1].str();
        }
        names.push_back(className + "." + (*it)[2].str());
    }
    return names;
}

TEST(ReadmeSettingsTest, TheReadmeListsExactlyTheSettingsOfTheTable) {
    std::vector<std::string> readme = ReadmeSettings(ReadmeText());
    ASSERT_FALSE(readme.empty()) << "README.md has no list of the settings --set knows";
    std::vector<std::string> table = SettingsRegistry::Scenes().Names();
    std::sort(readme.begin(), readme.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(readme, table);
}

}  // namespace
}  // namespace obl::scenes
