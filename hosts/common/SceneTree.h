#pragma once
// `obl run --print-scene`: the active scene's objects as an indented tree,
// each with its components, inactive objects marked.

#include <ostream>
#include <string>

namespace obl {
class Component;
class Engine;
}  // namespace obl

namespace obl::app {

class SceneTree {
public:
    SceneTree() = delete;

    static void Print(const Engine& engine, std::ostream& out);
    /// The component's class name without namespaces ("VideoDownloader").
    static std::string ClassName(const Component& component);
};

}  // namespace obl::app
