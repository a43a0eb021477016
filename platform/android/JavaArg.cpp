/*
 * Turns a call argument into text in which 1 and "1" stay distinct.
 */
#include "platform/android/JavaArg.h"

namespace obl::android {

std::string JavaArg::ToString() const {
    if (IsInt()) {
        return std::to_string(Int());
    }
    return "\"" + Text() + "\"";
}

}  // namespace obl::android
