#include "protocol/SafeName.h"

#include "protocol/StoreNames.h"

namespace obl {

bool SafeName::IstSichererDateiname(std::string_view name) {
    return StaysInFolder(name) && !StoreNames::IsReserved(name);
}

bool SafeName::StaysInFolder(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // A NUL would cut the name short in every system call that sees it.
    if (name.find('\0') != std::string_view::npos) {
        return false;
    }
    // No separator also means not rooted and equal to its own last component.
    if (name.find('/') != std::string_view::npos) {
        return false;
    }
    return name.find("..") == std::string_view::npos;
}

}  // namespace obl
