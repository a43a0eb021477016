/*
 * Keeps the scene tree and brings components in line with it. An object is active in the hierarchy
 * when it and its ancestors all have their own flag set. SetActive and SetParent compare that
 * state before and after the change, and only a difference is propagated down to components and
 * children. Attach applies the same rules to a single new component, and an open awake batch
 * defers the awake step to the engine.
 */
#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/ThreadCheck.h"

namespace obl {

SceneObject::SceneObject(Engine& engine, std::string name)
    : Object(std::move(name)), _engine(engine), _transform(*this) {}

SceneObject::~SceneObject() {
    // Children first, then components: a component's destructor may still
    // look at its object.
    _children.clear();
    // Explicit because members are otherwise destroyed in reverse order of declaration, which
    // would take the components before the children.
    _components.clear();
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->_parent) {
        if (!o->_activeSelf) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    OBL_ASSERT_MAIN_THREAD();
    if (_activeSelf == active) {
        return;
    }
    const bool wasActive = activeInHierarchy();
    _activeSelf = active;
    const bool nowActive = activeInHierarchy();
    // Under an inactive ancestor both values are false, so only the flag changes and no hook runs.
    if (wasActive != nowActive) {
        PropagateActivation(nowActive);
    }
}

void SceneObject::PropagateActivation(bool nowActive) {
    // Index loops: hooks may add components or children.
    for (std::size_t i = 0; i < _components.size(); ++i) {
        Component& c = *_components[i];
        if (c._destroyed) {
            continue;
        }
        if (nowActive) {
            if (_engine.InAwakeBatch() && !c._awoken) {
                // It may have been added outside any batch while inactive.
                _engine.QueueAwake(c);
                continue;
            }
            c.RunAwake();
            if (c._enabled) {
                c.RunEnable();
            }
        } else {
            c.RunDisable();
            c.StopAllRoutines();
        }
    }
    for (std::size_t i = 0; i < _children.size(); ++i) {
        SceneObject& ch = *_children[i];
        // A child switched off itself was inactive before and remains so, which leaves its whole
        // subtree unaffected.
        if (ch._activeSelf) {
            ch.PropagateActivation(nowActive);
        }
    }
}

void SceneObject::SetParent(SceneObject* newParent, bool worldPositionStays) {
    OBL_ASSERT_MAIN_THREAD();
    if (newParent == _parent || newParent == this) {
        return;
    }
    for (SceneObject* p = newParent; p; p = p->_parent) {
        if (p == this) {
            return;  // would make a cycle
        }
    }
    // Read while still under the old parent, since these are the world values to restore after the
    // move.
    const Vec3 pos = _transform.position();
    const Quat rot = _transform.rotation();
    const bool wasActive = activeInHierarchy();

    // Takes over ownership from the old parent or the engine. If neither holds this object, the
    // parent link is still untouched and the call ends without effect.
    std::unique_ptr<SceneObject> self = _parent ? _parent->DetachChild(*this) : _engine.DetachRoot(*this);
    if (!self) {
        return;
    }
    _parent = newParent;
    if (newParent) {
        newParent->_children.push_back(std::move(self));
    } else {
        _engine.AdoptRoot(std::move(self));
    }

    if (worldPositionStays) {
        _transform.SetPositionAndRotation(pos, rot);
    }
    const bool nowActive = activeInHierarchy();
    if (wasActive != nowActive) {
        PropagateActivation(nowActive);
    }
}

std::unique_ptr<SceneObject> SceneObject::DetachChild(SceneObject& child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == _children.end()) {
        return nullptr;
    }
    std::unique_ptr<SceneObject> out = std::move(*it);
    _children.erase(it);
    return out;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    OBL_ASSERT_MAIN_THREAD();
    const std::size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& ch : _children) {
        if (ch->Name() != head) {
            continue;
        }
        if (slash == std::string_view::npos) {
            return ch.get();
        }
        // Names need not be unique. For "a/b" with two children "a", a first one without "b"
        // doesn't end the search: the loop goes on to the second.
        if (SceneObject* found = ch->FindChild(path.substr(slash + 1))) {
            return found;
        }
    }
    return nullptr;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c._gameObject = this;
    // An unnamed component takes the object's name as it is now; a later rename of the object
    // isn't passed on here.
    if (c.Name().empty()) {
        c.SetName(Name());
    }
    _components.push_back(std::move(component));
    _engine.Register(c);
    if (_engine.InAwakeBatch()) {
        _engine.QueueAwake(c);
        return;
    }
    if (!activeInHierarchy()) {
        return;
    }
    c.RunAwake();
    // Awake may have disabled or destroyed the component or deactivated the object, so all three
    // are checked again before enabling.
    if (c._enabled && !c._destroyed && activeInHierarchy()) {
        c.RunEnable();
    }
}

}  // namespace obl
