#pragma once
// The `obl` program as a function, so tests can run it without a process:
// parses the arguments after the program name, runs the command and returns
// the exit code. Usage errors print one line to `err` and return 2.

#include <ostream>
#include <string>
#include <vector>

namespace obl::app {

int RunObl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace obl::app
