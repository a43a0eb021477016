#pragma once
// Names an exception for a log line: the one wording wherever a guard at a
// hook, routine or thread boundary catches what nobody expected.

#include <exception>
#include <string>

namespace obl {

/// The message of a std::exception; for anything else thrown, "unknown
/// exception of type " and the thrown type's name; "no exception" for null.
std::string Describe(std::exception_ptr e);

}  // namespace obl
