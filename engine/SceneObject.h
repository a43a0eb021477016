#pragma once
// A node of the scene tree: name, active flag, parent/children, transform
// and owned components. Created with Engine::CreateObject, destroyed with
// Engine::Destroy (deferred to the end of the frame). Its parent owns it (the
// engine for roots); it owns its children and components. Raw references to
// it stay valid until the end of the frame it is destroyed in; a Ref tells
// when it is gone. Main thread only; every member may be called from inside
// any hook or routine.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ThreadCheck.h"
#include "engine/Transform.h"

namespace obl {

class Engine;

class SceneObject final : public Object {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject() override;

    Engine& engine() const { return _engine; }
    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }

    /// Free-form tag; "MainCamera" marks the main camera's object.
    std::string tag;

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const;
    /// Activates or deactivates this object; components below it are enabled
    /// or disabled accordingly (Awake runs for those that never ran it, at the
    /// end of the AwakeBatch when one is open). Deactivating ends the
    /// routines of the components below it.
    void SetActive(bool active);

    SceneObject* Parent() const { return _parent; }
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return _children; }
    /// Moves this object under `newParent` (nullptr: to the scene root). With
    /// `worldPositionStays` the world pose is kept, else the local pose.
    void SetParent(SceneObject* newParent, bool worldPositionStays = true);
    /// Direct child by name, or a path of names separated by "/".
    SceneObject* FindChild(std::string_view path) const;

    /// Adds a component of type T constructed from `args`; the object owns it.
    /// Awake and OnEnable run before this returns when the object is active
    /// and no AwakeBatch is open; otherwise at the batch's end or on first
    /// activation. Start follows in the next frame's start phase.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        OBL_ASSERT_MAIN_THREAD();
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    /// First component of type T (or derived), or nullptr.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyed) {
                return t;
            }
        }
        return nullptr;
    }
    /// First T on this object or below it (depth first); inactive objects
    /// only with `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) {
            return nullptr;
        }
        if (T* t = GetComponent<T>()) {
            return t;
        }
        for (const auto& ch : _children) {
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    /// Every T on this object and below it, depth first.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) {
            return;
        }
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyed) {
                out.push_back(t);
            }
        }
        for (const auto& ch : _children) {
            ch->GetComponentsInChildren(out, includeInactive);
        }
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    bool IsDestroyPending() const { return _destroyPending; }

private:
    friend class Engine;

    void Attach(std::unique_ptr<Component> component);
    void PropagateActivation(bool nowActive);
    std::unique_ptr<SceneObject> DetachChild(SceneObject& child);

    Engine& _engine;
    Transform _transform;
    bool _activeSelf = true;
    bool _destroyPending = false;
    SceneObject* _parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

}  // namespace obl
