#pragma once
// Base of everything that lives in a scene (scene objects, components,
// transforms). It carries the name and the anchor that weak references
// (`Ref<T>`) hold on to: the anchor is cleared when the object dies, so a
// `Ref` never dangles.

#include <memory>
#include <string>

namespace obl {

class Object;

/// Shared between an object and the `Ref`s to it. Main thread only.
struct ObjectAnchor {
    Object* target = nullptr;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    /// The anchor `Ref`s observe; valid for the object's lifetime.
    const std::shared_ptr<ObjectAnchor>& Anchor() const { return _anchor; }

protected:
    explicit Object(std::string name = {});
    virtual ~Object();

private:
    std::string _name;
    std::shared_ptr<ObjectAnchor> _anchor;
};

}  // namespace obl
