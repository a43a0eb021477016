#pragma once
// Tells whether a scene of a given name is part of the installed build: the
// name is compared with the file name of each build scene's path, without
// folder and extension, ignoring upper and lower case. Stateless; main thread
// only (it reads the current engine's build list).

#include <optional>
#include <string_view>

namespace obl {

class SzenenVerzeichnis {
public:
    SzenenVerzeichnis() = delete;

    /// True when a build scene's file name matches `szenenName`; an empty
    /// name never does.
    static bool IstEnthalten(std::string_view szenenName);

    /// The build index of the first matching scene, as IstEnthalten finds it;
    /// absent when there is none. Load by this index: the engine's load by
    /// name compares exactly and would miss a name that differs in case.
    static std::optional<int> BuildIndex(std::string_view szenenName);
};

}  // namespace obl
