/*
 * Checks how a scene name is looked up among the scenes registered in the build. The fixture
 * registers four paths of different shape, and each table row asks for one name and expects either
 * the position of its path or no result. Both lookup functions are asked with the same name, so
 * they cannot drift apart.
 */
#include "start/SzenenVerzeichnis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

struct Lookup {
    const char* name;
    const char* szenenName;
    std::optional<int> index;
};

// The build's paths come in every shape: folders or none, an extension or
// none, dots in the file name.
class SzenenVerzeichnisTest : public test::EngineTest, public ::testing::WithParamInterface<Lookup> {
protected:
    SzenenVerzeichnisTest() {
        // The position in this list is the expected index. The registered names "Szene0" to
        // "Szene3" resemble no file name, so a hit must come from the path.
        for (const char* pfad : {"Assets/Scenes/Start.unity", "Scenes/Schule.unity", "Oefen", "A/B/Garten.v2.unity"}) {
            engine().AddSceneToBuild({"Szene" + std::to_string(engine().sceneCountInBuildSettings()), pfad, {}});
        }
    }
};

TEST_P(SzenenVerzeichnisTest, MatchesTheFileNameWithoutFolderAndExtensionIgnoringCase) {
    const Lookup& row = GetParam();
    EXPECT_EQ(SzenenVerzeichnis::BuildIndex(row.szenenName), row.index);
    EXPECT_EQ(SzenenVerzeichnis::IstEnthalten(row.szenenName), row.index.has_value());
}

// "garten.V2" finds index 3 because only the last extension is dropped, whereas "Schule.unity"
// finds nothing because the asked name is compared as it stands.
INSTANTIATE_TEST_SUITE_P(
    Names, SzenenVerzeichnisTest,
    ::testing::Values(Lookup{"Exact", "Schule", 1}, Lookup{"LowerCase", "schule", 1}, Lookup{"UpperCase", "SCHULE", 1},
                      Lookup{"WithoutFolderAndExtension", "oefen", 2}, Lookup{"DeepInAFolder", "start", 0},
                      Lookup{"DotInTheName", "garten.V2", 3}, Lookup{"WithExtension", "Schule.unity", std::nullopt},
                      Lookup{"WithFolder", "Scenes/Schule", std::nullopt}, Lookup{"PartialName", "Schul", std::nullopt},
                      Lookup{"Spaces", " Schule", std::nullopt}, Lookup{"Umlaut", "Öfen", std::nullopt},
                      Lookup{"Nothing", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
