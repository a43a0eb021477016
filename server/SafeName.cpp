#include "server/SafeName.h"

namespace obl::server {

bool SafeName::IstSichererDateiname(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    if (name.find('/') != std::string_view::npos) {
        return false;
    }
    if (name.find("..") != std::string_view::npos) {
        return false;
    }
    // A NUL would cut the name short in every system call that sees it.
    return name.find('\0') == std::string_view::npos;
}

}  // namespace obl::server
