/*
 * Hands out the version text held by the macro OBL_VERSION_TEXT.
 */
#include "base/Version.h"

namespace obl {

const char* Version() { return OBL_VERSION_TEXT; }

}  // namespace obl
