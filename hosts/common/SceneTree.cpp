/*
 * Prints the active scene by walking it depth first from each root, parents before their children.
 * Each object's line is built from its name, its own active flag and its component class names.
 */
#include "hosts/common/SceneTree.h"

#include <memory>
#include <typeinfo>

#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace obl::app {

namespace {

void PrintObject(const SceneObject& object, int depth, std::ostream& out) {
    // The indent is two spaces per level plus two, so a root (depth 0) sits two spaces under the
    // scene line.
    out << std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') << object.Name();
    if (!object.activeSelf()) {
        out << " (inactive)";
    }
    // The separator doubles as the opening bracket: components A and B give " [A, B]", while an
    // object with none gets neither bracket.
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

std::string SceneTree::ClassName(const Component& component) { return ShortTypeName(typeid(component)); }

void SceneTree::Print(const Engine& engine, std::ostream& out) {
    out << "scene " << engine.ActiveScene().name << '\n';
    for (const auto& root : engine.Roots()) {
        PrintObject(*root, 0, out);
    }
    out << std::flush;
}

}  // namespace obl::app
