// The manual's list of what `--set` knows (docs/desktop-host.md) is checked
// against the settings table, so neither can gain or lose a setting without
// the other.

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

std::string PageText() {
    std::ifstream in(std::string(OBL_SOURCE_DIR) + "/docs/desktop-host.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The names of the page's sentence "The settings `--set` knows: … (the
/// list lives …)", with "`.field`" read as a field of the class named
/// before it.
std::vector<std::string> ListedSettings(const std::string& page) {
    const std::string start = "The settings `--set` knows:";
    const auto from = page.find(start);
    const auto to = page.find("(the list lives", from);
    if (from == std::string::npos || to == std::string::npos) {
        return {};
    }
    const std::string list = page.substr(from + start.size(), to - from - start.size());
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

TEST(SettingsListTest, TheDesktopHostPageListsExactlyTheSettingsOfTheTable) {
    std::vector<std::string> listed = ListedSettings(PageText());
    ASSERT_FALSE(listed.empty()) << "docs/desktop-host.md has no list of the settings --set knows";
    std::vector<std::string> table = SettingsRegistry::Scenes().Names();
    std::sort(listed.begin(), listed.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace obl::scenes
