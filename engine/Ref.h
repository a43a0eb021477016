#pragma once
// Weak reference to a scene object, component or transform. Reads as absent
// once its target has been destroyed (at the end of the frame in which
// Destroy was called). Scene settings that point at other objects are Refs.
// Main thread only.

#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace obl {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}              // NOLINT(google-explicit-constructor)
    Ref(T* target) { Reset(target); }   // NOLINT(google-explicit-constructor)
    Ref(T& target) { Reset(&target); }  // NOLINT(google-explicit-constructor)
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {  // NOLINT(google-explicit-constructor)
        Reset(other.Get());
    }

    void Reset(T* target = nullptr) {
        _ptr = target;
        if (target) {
            _anchor = static_cast<const Object*>(target)->Anchor();
        } else {
            _anchor.reset();
        }
    }

    /// The target, or nullptr when none was set or it has been destroyed.
    T* Get() const {
        if (!_ptr) {
            return nullptr;
        }
        auto a = _anchor.lock();
        return (a && a->target) ? _ptr : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* _ptr = nullptr;
    std::weak_ptr<ObjectAnchor> _anchor;
};

}  // namespace obl
