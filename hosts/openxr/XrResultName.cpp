/*
 * Turns a result code into its name through a switch generated from the header's list; an unlisted
 * code becomes "XrResult" and its number.
 */
#include "hosts/openxr/XrResultName.h"

#include <openxr/openxr_reflection.h>

namespace obl::openxr {

std::string XrResultName(XrResult result) {
    switch (result) {
#define OBL_XR_RESULT_CASE(name, value) \
    case name:                          \
        return #name;
        XR_LIST_ENUM_XrResult(OBL_XR_RESULT_CASE)
#undef OBL_XR_RESULT_CASE
            default : break;
    }
    return "XrResult " + std::to_string(static_cast<int>(result));
}

}  // namespace obl::openxr
