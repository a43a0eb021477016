#pragma once
// A reference to a Java object or class, held through the bridge that handed
// it out. Move-only; it gives the reference back to its bridge when it is
// destroyed or Release()d, so a reference is never leaked or released twice.
// An empty JavaObject stands for Java's null (or "nothing held"). A reference
// that outlives its bridge is dropped without a call. Main thread only.

#include <cstdint>
#include <memory>

namespace obl::android {

class Bridge;

namespace detail {
/// Shared between a bridge and its references; cleared when the bridge dies.
struct BridgeLink {
    Bridge* bridge = nullptr;
};
}  // namespace detail

class JavaObject {
public:
    JavaObject() = default;
    ~JavaObject() { Release(); }
    JavaObject(JavaObject&& other) noexcept;
    JavaObject& operator=(JavaObject&& other) noexcept;
    JavaObject(const JavaObject&) = delete;
    JavaObject& operator=(const JavaObject&) = delete;

    explicit operator bool() const { return _handle != 0; }
    /// The bridge's number for this reference; 0 when empty.
    std::uint64_t Handle() const { return _handle; }
    /// Whether this reference came from `bridge` (and is not empty).
    bool BelongsTo(const Bridge& bridge) const;

    /// Gives the reference back now; the object is empty afterwards.
    void Release() noexcept;

private:
    friend class Bridge;
    JavaObject(std::weak_ptr<detail::BridgeLink> link, std::uint64_t handle)
        : _link(std::move(link)), _handle(handle) {}

    std::weak_ptr<detail::BridgeLink> _link;
    std::uint64_t _handle = 0;
};

}  // namespace obl::android
