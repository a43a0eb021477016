#pragma once
// The one rule for names that come from outside (experience ids, file names):
// a safe name can be joined to a folder without ever leaving it.

#include <string_view>

namespace obl::server {

class SafeName {
public:
    /// True when the name is non-empty, holds no directory separator, no ".."
    /// anywhere and is not rooted. The device applies the same rule, so a name
    /// the server hands out is one the device accepts.
    static bool IstSichererDateiname(std::string_view name);
};

}  // namespace obl::server
