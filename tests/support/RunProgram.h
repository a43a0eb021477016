#pragma once
// Runs a program found on PATH with its arguments, no shell between, and
// waits for it: for tests that make their input files with real tools.

#include <string>
#include <vector>

namespace obl::test {

/// The exit code of `args[0]` run with `args`, or -1 when it could not be
/// started or did not exit normally.
int RunProgram(std::vector<std::string> args);

/// Whether `name` is an executable file in one of PATH's folders.
bool OnPath(const std::string& name);

}  // namespace obl::test
