#pragma once
// Names things for a log line: an exception, the one wording wherever a guard
// at a hook, routine or thread boundary catches what nobody expected; and a
// component, as the system's messages name one.

#include <exception>
#include <string>
#include <typeinfo>

namespace obl {

class Component;

/// The message of a std::exception; for anything else thrown, "unknown
/// exception of type " and the thrown type's name; "no exception" for null.
std::string Describe(std::exception_ptr e);

/// A type's class name without namespaces, as log lines and the scene
/// listing name a component or an exception: "Stick", "runtime_error".
std::string ShortTypeName(const std::type_info& type);

/// A component's text form: its scene object's name and its class without
/// namespaces in parentheses, "Stick1 (Stick)".
std::string Describe(const Component& component);

}  // namespace obl
