#pragma once
// The engine's physics phase, run once per frame by Engine::Step: moves the
// rigid bodies, then finds which trigger pairs overlap and turns changes into
// OnTriggerEnter/OnTriggerExit calls on the components of both objects (see
// Collider.h for which pairs count and how vanishing colliders end theirs).
//
// Trigger calls go to every awoken, not destroyed component of the collider's
// object, also to disabled ones, so that a component can enable itself on
// contact; an exception escaping one is logged as an error. Enter calls come
// first within a frame, then exit calls; pairs in the order their colliders
// were enabled, and within a pair the earlier-enabled collider's object first.
//
// Main thread only. Owned by the Engine. No allocation per frame once the
// lists have grown to the scene's size.

#include <cstdint>
#include <vector>

#include "engine/ColliderShape.h"
#include "engine/Math.h"

namespace obl {

class Collider;
class Component;
class Engine;
class Rigidbody;

class Physics {
public:
    explicit Physics(Engine& engine) : _engine(engine) {}
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    /// Added to non-kinematic bodies' velocity each second (y up).
    Vec3 gravity{0.0f, -9.81f, 0.0f};

    void Step();

    /// Called by colliders and bodies when they are enabled and disabled.
    /// Removing a collider drops its overlaps without exit calls.
    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);

    /// Number of overlapping trigger pairs after the last Step.
    std::size_t OverlapCount() const { return _overlaps.size(); }

private:
    struct Pair {
        Collider* a;  // the earlier-enabled one first, so each pair has one form
        Collider* b;
        bool operator==(const Pair&) const = default;
        bool operator<(const Pair& o) const;
    };
    struct Candidate {
        Collider* collider;
        ColliderShape shape;
        Rigidbody* body;
    };
    enum class Contact { Enter, Exit };
    struct Change {
        Pair pair;
        Contact contact;
    };

    void MoveBodies();
    void FindOverlaps();
    void CollectChanges();
    void Dispatch();
    void Notify(Collider& self, Collider& other, Contact contact);

    Engine& _engine;
    std::uint64_t _nextOrder = 0;
    std::vector<Collider*> _colliders;
    std::vector<Rigidbody*> _bodies;
    // Reused every frame.
    std::vector<Candidate> _candidates;
    std::vector<Pair> _current;
    std::vector<Pair> _overlaps;
    std::vector<Change> _changes;
};

}  // namespace obl
