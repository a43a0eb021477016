/*
 * Searches the engine's build list afresh on every call and compares each path's file stem with
 * the wanted name. IstEnthalten runs the same search and drops the index, so the two cannot
 * disagree.
 */
#include "start/SzenenVerzeichnis.h"

#include "base/AsciiCase.h"
#include "engine/Engine.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace {

// "Assets/Scenes/Schule.unity" → "Schule"; only the last extension goes.
std::string_view FileStem(std::string_view pfad) {
    if (const auto schraegstrich = pfad.find_last_of('/'); schraegstrich != std::string_view::npos) {
        pfad.remove_prefix(schraegstrich + 1);
    }
    // The folder is already gone here, so a dot in a folder name is never taken for the extension.
    if (const auto punkt = pfad.find_last_of('.'); punkt != std::string_view::npos) {
        pfad = pfad.substr(0, punkt);
    }
    return pfad;
}

}  // namespace

bool SzenenVerzeichnis::IstEnthalten(std::string_view szenenName) { return BuildIndex(szenenName).has_value(); }

std::optional<int> SzenenVerzeichnis::BuildIndex(std::string_view szenenName) {
    OBL_ASSERT_MAIN_THREAD();
    const Engine* engine = Engine::Current();
    // An empty name must stop here: a path ending in "/.unity" has an empty stem and would match
    // it.
    if (szenenName.empty() || !engine) {
        return std::nullopt;
    }
    for (int i = 0; i < engine->sceneCountInBuildSettings(); ++i) {
        const std::string pfad = engine->ScenePathByBuildIndex(i);
        if (EqualsIgnoringAsciiCase(FileStem(pfad), szenenName)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace obl
