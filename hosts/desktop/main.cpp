// obl: the desktop host. `obl` (or `obl demo`) runs the engine for a few
// hundred frames; `obl sync` runs one video sync run as a headset does. See
// hosts/desktop/CommandLine.h.

#include <iostream>
#include <string>
#include <vector>

#include "hosts/desktop/Obl.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return obl::app::RunObl(args, std::cout, std::cerr);
}
