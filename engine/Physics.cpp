/*
 * Runs one physics frame as a fixed chain: bodies move, overlapping pairs are collected, they are
 * compared with the last frame's, and the differences are sent to components. Pairs hold raw
 * collider pointers and are ordered by registration number, which both the comparison and the
 * order of calls rest on. Handlers run last, once the new overlap list is in place, so a collider
 * they remove is dropped from that list.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Collider.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"

namespace obl {

bool Physics::Pair::operator<(const Pair& o) const {
    if (a != o.a) {
        return a->_order < o.a->_order;
    }
    return b->_order < o.b->_order;
}

void Physics::Add(Collider& collider) {
    if (collider._registered) {
        return;
    }
    collider._registered = true;
    // A collider gets a new number each time it is registered. Remove has dropped its old pairs by
    // then, so the change cannot upset the sorting of _overlaps.
    collider._order = ++_nextOrder;
    _colliders.push_back(&collider);
}

void Physics::Remove(Collider& collider) {
    if (!collider._registered) {
        return;
    }
    collider._registered = false;
    std::erase(_colliders, &collider);
    std::erase_if(_overlaps, [&](const Pair& p) { return p.a == &collider || p.b == &collider; });
}

void Physics::Add(Rigidbody& body) {
    if (body._registered) {
        return;
    }
    body._registered = true;
    _bodies.push_back(&body);
}

void Physics::Remove(Rigidbody& body) {
    if (!body._registered) {
        return;
    }
    body._registered = false;
    std::erase(_bodies, &body);
}

void Physics::Step() {
    MoveBodies();
    FindOverlaps();
    CollectChanges();
    Dispatch();
}

void Physics::MoveBodies() {
    const float dt = _engine.time().deltaTime;
    // With time stopped the bodies stay put, but Step still looks for overlaps, so colliders that
    // were moved or enabled by other code still cause calls.
    if (dt <= 0.0f) {
        return;
    }
    for (Rigidbody* body : _bodies) {
        body->Integrate(dt, gravity);
    }
}

void Physics::FindOverlaps() {
    _candidates.clear();
    for (Collider* c : _colliders) {
        // Shape and body are fetched once per collider here, because the loop below visits every
        // pair: 100 colliders make 4950 pairs.
        _candidates.push_back({c, c->WorldShape(), c->attachedRigidbody()});
    }
    _current.clear();
    for (std::size_t i = 0; i < _candidates.size(); ++i) {
        const Candidate& x = _candidates[i];
        for (std::size_t j = i + 1; j < _candidates.size(); ++j) {
            const Candidate& y = _candidates[j];
            // A pair counts only if at least one side is a trigger and, by the next test, at least
            // one side has a body.
            if (!x.collider->isTrigger && !y.collider->isTrigger) {
                continue;
            }
            if (!x.body && !y.body) {
                continue;
            }
            // Parts of one body or one object do not meet themselves.
            if ((x.body && x.body == y.body) || &x.collider->gameObject() == &y.collider->gameObject()) {
                continue;
            }
            if (!x.shape.Overlaps(y.shape)) {
                continue;
            }
            // The lower number goes first, so a pair found again next frame compares equal
            // whichever way round it was met.
            _current.push_back(x.collider->_order < y.collider->_order ? Pair{x.collider, y.collider}
                                                                       : Pair{y.collider, x.collider});
        }
    }
    std::sort(_current.begin(), _current.end());
}

void Physics::CollectChanges() {
    // Both lists are sorted: one merge finds what began and what ended.
    _changes.clear();
    std::size_t i = 0, j = 0;
    while (i < _current.size() || j < _overlaps.size()) {
        // With last frame's pairs {P1, P2} and now {P2, P3}, P1 gets an exit, P2 is skipped as
        // unchanged and P3 gets an enter.
        if (j == _overlaps.size() || (i < _current.size() && _current[i] < _overlaps[j])) {
            _changes.push_back({_current[i++], Contact::Enter});
        } else if (i == _current.size() || _overlaps[j] < _current[i]) {
            _changes.push_back({_overlaps[j++], Contact::Exit});
        } else {
            ++i;
            ++j;
        }
    }
    // Must come before Dispatch, so that a Remove called from a handler edits the list the next
    // frame compares against.
    _overlaps.swap(_current);
    // The stable form keeps the pair order within the enters and within the exits; in the example
    // above, P3's enter now precedes P1's exit.
    std::stable_partition(_changes.begin(), _changes.end(),
                          [](const Change& c) { return c.contact == Contact::Enter; });
}

void Physics::Dispatch() {
    // A handler may disable or deactivate colliders; their pairs then end
    // silently, also for the calls still queued this frame.
    for (const Change& change : _changes) {
        Collider& a = *change.pair.a;
        Collider& b = *change.pair.b;
        if (!a._registered || !b._registered) {
            continue;
        }
        Notify(a, b, change.contact);
        // Checked again because the first object's handler may just have removed either collider.
        if (!a._registered || !b._registered) {
            continue;
        }
        Notify(b, a, change.contact);
    }
    _changes.clear();
}

void Physics::Notify(Collider& self, Collider& other, Contact contact) {
    const auto& components = self.gameObject().Components();
    // The count is taken before any handler runs, so components added by one do not get this call;
    // the second bound in the loop covers a list that has shrunk.
    const std::size_t count = components.size();
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        Component& c = *components[i];
        if (!c._awoken || c._destroyed) {
            continue;
        }
        const char* hook = contact == Contact::Enter ? "OnTriggerEnter" : "OnTriggerExit";
        // Caught per component, so one failing handler does not keep the remaining components or
        // pairs from being told.
        try {
            if (contact == Contact::Enter) {
                c.OnTriggerEnter(other);
            } else {
                c.OnTriggerExit(other);
            }
        } catch (...) {
            Log::Error(
                std::string("Exception in ") + hook + " of '" + c.Name() + "': " + Describe(std::current_exception()),
                &c);
        }
    }
}

}  // namespace obl
