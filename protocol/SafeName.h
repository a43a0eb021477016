#pragma once
// The one rule for names that come from outside (experience ids, file names
// from a manifest or a slots list): a safe name can be joined to a folder
// without ever leaving it and without reaching a file the video store keeps
// for itself. Device and server both apply it, so a name the server hands
// out is one the device accepts.

#include <string_view>

namespace obl {

class SafeName {
public:
    /// True when the name stays in the folder (StaysInFolder) and is none
    /// of the store's own names (StoreNames::IsReserved).
    [[nodiscard]] static bool IstSichererDateiname(std::string_view name);

    /// True when the name is not empty, holds no NUL, no directory separator,
    /// no ".." anywhere and is not rooted. Byte-exact, as the store's file
    /// systems are.
    [[nodiscard]] static bool StaysInFolder(std::string_view name);
};

}  // namespace obl
