#pragma once
// The one version of obl, from CMake's project(): what `obl --version`,
// `obl-server --version` and the headset library's API report.

namespace obl {

/// "MAJOR.MINOR.PATCH".
const char* Version();

}  // namespace obl
