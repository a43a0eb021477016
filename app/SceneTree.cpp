/*
 * Prints the engine's root objects and their children as an indented tree, each with its component
 * classes in brackets. Print starts PrintObject at the roots, and it calls itself for the
 * children, two blanks deeper per level.
 */
#include "app/SceneTree.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace obl::app {

namespace {

void PrintObject(const SceneObject& object, int depth, std::ostream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') << object.Name();
    if (!object.activeSelf()) {
        out << " (inactive)";
    }
    // The first component opens the bracket and later ones get a comma; without components nothing
    // is opened, so no closing bracket is printed either.
    const char* separator = " [";
    for (const auto& c : object.Components()) {
        out << separator << SceneTree::ClassName(*c);
        separator = ", ";
    }
    out << (object.Components().empty() ? "" : "]") << '\n';
    for (const auto& child : object.Children()) {
        PrintObject(*child, depth + 1, out);
    }
}

}  // namespace

std::string SceneTree::ClassName(const Component& component) {
    const char* mangled = typeid(component).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so it has to go back through free, not delete.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        // Keeps what follows the last "::", so a name obl::Text becomes Text.
        name.erase(0, colon + 2);
    }
    return name;
}

void SceneTree::Print(const Engine& engine, std::ostream& out) {
    out << "scene " << engine.ActiveScene().name << '\n';
    for (const auto& root : engine.Roots()) {
        PrintObject(*root, 0, out);
    }
    out << std::flush;
}

}  // namespace obl::app
