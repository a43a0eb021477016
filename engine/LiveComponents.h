#pragma once
// The engine's lists of live components by type, so that what runs every
// frame (the hosts' head view, rays and hands, the terminal view, the main
// camera lookup) visits the components it is about instead of casting every
// component of the scene. Asked for with Engine::Live<T>().
//
// Live means between OnEnable and OnDisable: a component joins its lists
// right before its OnEnable runs and leaves them right before its OnDisable
// runs (disabled, its object deactivated, destroyed). A list holds the live
// components of one type and of every type derived from it, in the order the
// components were added to their objects, as Engine::ForEachComponent walks.
//
// A pass is the life of one LiveRange (a range-for over Engine::Live<T>()).
// Changes while passes over a list run:
//   - a component that leaves is skipped from then on, by every pass;
//   - a component that joins is visited from the first pass that begins
//     after the last running one has ended, never by a pass already running,
//     nor by a pass nested in one;
// so no pass visits a component twice, or one that is no longer live, however
// the hooks it calls add, disable, destroy or deactivate.
//
// A type's list is made the first time the type is asked for, from one walk
// over the components; from then on a component that joins costs one cast
// per list made, and a frame in which nothing joins or leaves costs neither a
// cast nor an allocation. Main thread only (the engine checks).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace obl {

class Component;

class LiveComponents {
public:
    /// A live component with the place it was added in (its sort key).
    struct Entry {
        std::uint64_t order = 0;
        /// Null once it left during a pass; the entry goes when the pass ends.
        Component* component = nullptr;
    };

    /// The live components of one type.
    class List {
    public:
        using Test = bool (*)(const Component&);
        explicit List(Test holds) : _holds(holds) {}

        bool Holds(const Component& c) const { return _holds(c); }
        void Join(Component& c, std::uint64_t order);
        /// Harmless for a component this list does not hold.
        void Leave(const Component& c, std::uint64_t order);
        void BeginPass() { ++_passes; }
        void EndPass();
        /// Stable while a pass runs: joins wait, leaves only empty their entry.
        std::span<const Entry> Entries() const { return _entries; }

    private:
        /// Folds in what changed during the passes, once none runs.
        void Settle();

        Test _holds;
        std::vector<Entry> _entries;
        /// Joined during a pass, in the order they joined.
        std::vector<Entry> _joining;
        int _passes = 0;
        bool _holes = false;
    };

    /// The list of `T` if one was made, else nullptr.
    template <class T>
    List* Find() const {
        const std::size_t slot = SlotOf<T>();
        return slot < _bySlot.size() ? _bySlot[slot].get() : nullptr;
    }
    /// Makes the (empty) list of `T`; the caller fills it with what is live.
    template <class T>
    List& Make() {
        return Make(SlotOf<T>(), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    }

    void Join(Component& c, std::uint64_t order);
    void Leave(const Component& c, std::uint64_t order);

private:
    // One slot number per type asked for in this process, shared by every
    // engine; each engine makes the lists of the types it is asked for.
    template <class T>
    static std::size_t SlotOf() {
        static const std::size_t slot = NextSlot();
        return slot;
    }
    static std::size_t NextSlot();
    List& Make(std::size_t slot, List::Test holds);

    std::vector<std::unique_ptr<List>> _bySlot;
    /// The lists made, in the order they were made; what a join or leave visits.
    std::vector<List*> _lists;
};

/// The components of one live list as `T&`, for one pass (see LiveComponents).
/// Made by Engine::Live<T>(); hold it no longer than the pass.
template <class T>
class LiveRange {
public:
    class Iterator {
    public:
        Iterator(const LiveComponents::Entry* at, const LiveComponents::Entry* end) : _at(at), _end(end) { Skip(); }
        T& operator*() const { return *static_cast<T*>(_at->component); }
        Iterator& operator++() {
            ++_at;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return _at == other._at; }

    private:
        void Skip() {
            while (_at != _end && !_at->component) {
                ++_at;
            }
        }
        const LiveComponents::Entry* _at;
        const LiveComponents::Entry* _end;
    };

    explicit LiveRange(LiveComponents::List& list) : _list(list) { _list.BeginPass(); }
    ~LiveRange() { _list.EndPass(); }
    LiveRange(const LiveRange&) = delete;
    LiveRange& operator=(const LiveRange&) = delete;

    Iterator begin() const {
        const auto entries = _list.Entries();
        return {entries.data(), entries.data() + entries.size()};
    }
    Iterator end() const {
        const auto entries = _list.Entries();
        return {entries.data() + entries.size(), entries.data() + entries.size()};
    }
    /// The first live component, or nullptr.
    T* First() const {
        const Iterator it = begin();
        return it == end() ? nullptr : &*it;
    }

private:
    LiveComponents::List& _list;
};

}  // namespace obl
