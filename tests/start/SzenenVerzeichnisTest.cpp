/*
 * Looks scenes up by name against a build list of four paths that the fixture registers before
 * each case. A case holds a name to look for and the index it should give, or nothing. The index
 * query and the containment query are both asked about that name and have to agree.
 */
#include "start/SzenenVerzeichnis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

struct Suche {
    const char* name;
    const char* szenenName;
    std::optional<int> index;
};

// The build's paths come in every shape: folders or none, an extension or
// none, dots in the file name.
class SzenenVerzeichnisTest : public test::EngineTest, public ::testing::WithParamInterface<Suche> {
protected:
    SzenenVerzeichnisTest() {
        // Order matters: the position in this list is the build index the cases expect, so "Oefen"
        // gives 2 and "A/B/Garten.v2.unity" gives 3. Only the last extension counts as one, which
        // leaves "Garten.v2" as that scene's name.
        for (const char* pfad : {"Assets/Scenes/Start.unity", "Scenes/Schule.unity", "Oefen", "A/B/Garten.v2.unity"}) {
            engine().AddSceneToBuild({"Szene" + std::to_string(engine().sceneCountInBuildSettings()), pfad, {}});
        }
    }
};

TEST_P(SzenenVerzeichnisTest, MatchesTheFileNameWithoutFolderAndExtensionIgnoringCase) {
    const Suche& fall = GetParam();
    EXPECT_EQ(SzenenVerzeichnis::BuildIndex(fall.szenenName), fall.index);
    EXPECT_EQ(SzenenVerzeichnis::IstEnthalten(fall.szenenName), fall.index.has_value());
}

// The cases without an index pin the limits: an extension, a folder, a partial name or a leading
// space in the query prevents the match.
INSTANTIATE_TEST_SUITE_P(Namen, SzenenVerzeichnisTest,
                         ::testing::Values(Suche{"Genau", "Schule", 1}, Suche{"Klein", "schule", 1},
                                           Suche{"Gross", "SCHULE", 1}, Suche{"OhneOrdnerUndEndung", "oefen", 2},
                                           Suche{"TiefImOrdner", "start", 0}, Suche{"PunktImNamen", "garten.V2", 3},
                                           Suche{"MitEndung", "Schule.unity", std::nullopt},
                                           Suche{"MitOrdner", "Scenes/Schule", std::nullopt},
                                           Suche{"Teilname", "Schul", std::nullopt},
                                           Suche{"Leerzeichen", " Schule", std::nullopt},
                                           Suche{"Umlaut", "Öfen", std::nullopt}, Suche{"Leer", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
