/*
 * Checks an id's length and bytes; bytes from 0x80 up fail whether char is signed or not.
 */
#include "server/DeviceIdRule.h"

#include <algorithm>

namespace obl::server {

bool DeviceIdRule::Allows(std::string_view id) {
    return !id.empty() && id.size() <= MaxBytes &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

}  // namespace obl::server
