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
        for (const char* pfad : {"Assets/Scenes/Start.unity", "Scenes/Schule.unity", "Oefen", "A/B/Garten.v2.unity"}) {
            engine().AddSceneToBuild({"Szene" + std::to_string(engine().sceneCountInBuildSettings()), pfad, {}});
        }
    }
};

TEST_P(SzenenVerzeichnisTest, MatchesTheFileNameWithoutFolderAndExtensionIgnoringCase) {
    const Lookup& fall = GetParam();
    EXPECT_EQ(SzenenVerzeichnis::BuildIndex(fall.szenenName), fall.index);
    EXPECT_EQ(SzenenVerzeichnis::IstEnthalten(fall.szenenName), fall.index.has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, SzenenVerzeichnisTest,
                         ::testing::Values(Lookup{"Genau", "Schule", 1}, Lookup{"Klein", "schule", 1},
                                           Lookup{"Gross", "SCHULE", 1}, Lookup{"OhneOrdnerUndEndung", "oefen", 2},
                                           Lookup{"TiefImOrdner", "start", 0}, Lookup{"PunktImNamen", "garten.V2", 3},
                                           Lookup{"MitEndung", "Schule.unity", std::nullopt},
                                           Lookup{"MitOrdner", "Scenes/Schule", std::nullopt},
                                           Lookup{"Teilname", "Schul", std::nullopt},
                                           Lookup{"Leerzeichen", " Schule", std::nullopt},
                                           Lookup{"Umlaut", "Öfen", std::nullopt}, Lookup{"Leer", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
