#pragma once
// Multicast events with delegate semantics, and scene-stored listener lists.
//
// Event<Args...> keeps handlers of two kinds:
//   - (object, member function) pairs, added with Subscribe(obj, &T::Fn) and
//     removed with Unsubscribe(obj, &T::Fn), which removes exactly one matching
//     subscription, the most recently added one, as removing a delegate does.
//     The pair is the identity: another object with the same member, or another
//     member of the same object, is a different handler. The subscriber keeps
//     ownership of the object and must unsubscribe before it is destroyed
//     (typically in OnDestroy or its destructor).
//   - callables (lambdas), added with Subscribe(f), which returns a move-only
//     Subscription token; destroying the token or calling Reset() removes the
//     handler. A token outliving its event does nothing.
//
// Invoke calls the handlers in the order they were added. During Invoke a
// handler may subscribe or unsubscribe anything, including itself, invoke the
// event again, or destroy the event: a handler removed before its turn is not
// called, a handler added is not called until the next Invoke, and once the
// event is destroyed no further handler runs. An exception from a handler
// leaves Invoke and skips the remaining handlers; the event stays usable.
//
// Invoke allocates nothing; subscribing allocates. Main thread only: events,
// their handlers and tokens are not for use from several threads at once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ThreadCheck.h"

namespace obl {

namespace detail {

// What a Subscription token needs of an event whatever its argument types.
class EventStateBase {
public:
    virtual ~EventStateBase() = default;
    virtual void Remove(std::uint64_t id) = 0;
    virtual bool Contains(std::uint64_t id) const = 0;
};

}  // namespace detail

/// Keeps one callable subscribed to an event while it lives. Move-only; an
/// empty token (default-constructed, moved-from or reset) does nothing.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::EventStateBase> state, std::uint64_t id) : _state(std::move(state)), _id(id) {}
    ~Subscription() { Reset(); }

    Subscription(Subscription&& other) noexcept : _state(std::move(other._state)), _id(std::exchange(other._id, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            _state = std::move(other._state);
            _id = std::exchange(other._id, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    /// Unsubscribes now (if the event still exists) and empties the token.
    void Reset() {
        if (auto state = _state.lock()) {
            state->Remove(_id);
        }
        _state.reset();
        _id = 0;
    }

    /// True while the token's handler is still subscribed (the event lives and
    /// has not been cleared).
    bool Active() const {
        const auto state = _state.lock();
        return state && state->Contains(_id);
    }

private:
    std::weak_ptr<detail::EventStateBase> _state;
    std::uint64_t _id = 0;
};

template <class... Args>
class Event {
public:
    Event() : _state(std::make_shared<State>()) {}
    ~Event() { _state->Close(); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /// Adds obj->fn as a handler. The same pair may be added more than once
    /// and is then called once per subscription.
    template <class T>
    void Subscribe(T* obj, void (T::*fn)(Args...)) {
        OBL_ASSERT_MAIN_THREAD();
        _state->Add(MemberSlot(obj, fn));
    }
    template <class T>
    void Subscribe(const T* obj, void (T::*fn)(Args...) const) {
        OBL_ASSERT_MAIN_THREAD();
        _state->Add(MemberSlot(obj, fn));
    }

    /// Removes the most recently added subscription of obj->fn; returns false
    /// (and changes nothing) when there is none.
    template <class T>
    bool Unsubscribe(T* obj, void (T::*fn)(Args...)) {
        OBL_ASSERT_MAIN_THREAD();
        return _state->RemoveLast(MemberSlot(obj, fn));
    }
    template <class T>
    bool Unsubscribe(const T* obj, void (T::*fn)(Args...) const) {
        OBL_ASSERT_MAIN_THREAD();
        return _state->RemoveLast(MemberSlot(obj, fn));
    }

    /// Adds a callable handler; it stays subscribed while the returned token
    /// lives.
    template <class F>
    requires std::is_invocable_v<F&, Args&...>
    [[nodiscard]] Subscription Subscribe(F&& handler) {
        OBL_ASSERT_MAIN_THREAD();
        auto slot = std::make_unique<Slot>();
        slot->callable = std::forward<F>(handler);
        const std::uint64_t id = _state->Add(std::move(slot));
        return Subscription(std::weak_ptr<detail::EventStateBase>(_state), id);
    }

    /// Calls every handler subscribed when the call starts, in subscription
    /// order (see the top of this header for changes made during the call).
    void Invoke(Args... args) {
        OBL_ASSERT_MAIN_THREAD();
        // Holding the state keeps the handler list alive even if a handler
        // destroys this event.
        const std::shared_ptr<State> state = _state;
        state->Invoke(args...);
    }

    /// Number of subscriptions of both kinds.
    std::size_t Count() const { return _state->live; }
    bool Empty() const { return Count() == 0; }

    /// Removes every subscription; tokens become inactive.
    void Clear() {
        OBL_ASSERT_MAIN_THREAD();
        _state->RemoveAll();
    }

private:
    using Trampoline = void (*)(const void* obj, const unsigned char* fn, Args&... args);
    using MemberBytes = unsigned char[2 * sizeof(void*)];

    struct Slot {
        std::uint64_t id = 0;
        bool alive = true;
        // Member handler: object, typed caller and the member pointer's bytes.
        // The caller is one function per (class, member type), so equal
        // callers mean the bytes may be compared as that member type.
        const void* obj = nullptr;
        Trampoline call = nullptr;
        bool (*sameMember)(const unsigned char*, const unsigned char*) = nullptr;
        MemberBytes fn{};
        // Callable handler.
        std::function<void(Args&...)> callable;

        bool SameMemberAs(const Slot& key) const {
            return callable == nullptr && obj == key.obj && call == key.call && sameMember(fn, key.fn);
        }
    };

    template <class Fn>
    static Fn LoadMember(const unsigned char* bytes) {
        Fn fn;
        std::memcpy(&fn, bytes, sizeof(Fn));
        return fn;
    }

    template <class Obj, class Fn>
    static std::unique_ptr<Slot> MemberSlot(Obj* obj, Fn fn) {
        static_assert(sizeof(Fn) <= sizeof(MemberBytes), "member function pointer too large");
        auto slot = std::make_unique<Slot>();
        slot->obj = obj;
        slot->call = [](const void* o, const unsigned char* bytes, Args&... args) {
            (static_cast<Obj*>(const_cast<void*>(o))->*LoadMember<Fn>(bytes))(args...);
        };
        slot->sameMember = [](const unsigned char* a, const unsigned char* b) {
            return LoadMember<Fn>(a) == LoadMember<Fn>(b);
        };
        std::memcpy(slot->fn, &fn, sizeof(Fn));
        return slot;
    }

    // Shared with the tokens (weakly) and with running Invokes (strongly).
    // Slots sit behind unique_ptr so that a handler being called stays put
    // when another handler subscribes and the vector grows; removal during an
    // Invoke only marks the slot and the outermost Invoke sweeps afterwards.
    struct State final : detail::EventStateBase {
        std::vector<std::unique_ptr<Slot>> slots;
        std::uint64_t nextId = 1;
        std::size_t live = 0;
        int invokeDepth = 0;
        bool closed = false;
        bool needsSweep = false;

        std::uint64_t Add(std::unique_ptr<Slot> slot) {
            slot->id = nextId++;
            slots.push_back(std::move(slot));
            ++live;
            return slots.back()->id;
        }

        void Kill(Slot& slot) {
            slot.alive = false;
            --live;
            needsSweep = true;
        }

        void Remove(std::uint64_t id) override {
            for (auto& slot : slots) {
                if (slot->alive && slot->id == id) {
                    Kill(*slot);
                    break;
                }
            }
            SweepIfIdle();
        }

        bool Contains(std::uint64_t id) const override {
            for (const auto& slot : slots) {
                if (slot->alive && slot->id == id) {
                    return true;
                }
            }
            return false;
        }

        bool RemoveLast(std::unique_ptr<Slot> key) {
            for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
                if ((*it)->alive && (*it)->SameMemberAs(*key)) {
                    Kill(**it);
                    SweepIfIdle();
                    return true;
                }
            }
            return false;
        }

        void RemoveAll() {
            for (auto& slot : slots) {
                if (slot->alive) {
                    Kill(*slot);
                }
            }
            SweepIfIdle();
        }

        // The event is gone: nothing may run any more.
        void Close() {
            closed = true;
            RemoveAll();
        }

        void SweepIfIdle() {
            if (invokeDepth > 0 || !needsSweep) {
                return;
            }
            std::erase_if(slots, [](const std::unique_ptr<Slot>& s) { return !s->alive; });
            needsSweep = false;
        }

        void Invoke(Args&... args) {
            struct DepthGuard {
                State& state;
                explicit DepthGuard(State& s) : state(s) { ++state.invokeDepth; }
                ~DepthGuard() {
                    --state.invokeDepth;
                    state.SweepIfIdle();
                }
            } guard(*this);
            const std::size_t count = slots.size();
            for (std::size_t i = 0; i < count && !closed; ++i) {
                Slot& slot = *slots[i];
                if (!slot.alive) {
                    continue;
                }
                if (slot.callable) {
                    slot.callable(args...);
                } else {
                    slot.call(slot.obj, slot.fn, args...);
                }
            }
        }
    };

    std::shared_ptr<State> _state;
};

/// A listener list stored with a scene: listeners are added as callables and
/// stay until RemoveAllListeners() or the list's destruction. Invoke has the
/// ordering and change-during-call rules of Event. Main thread only.
template <class... Args>
class SceneEvent {
public:
    void AddListener(std::function<void(Args...)> listener) {
        _listeners.push_back(_event.Subscribe([listener = std::move(listener)](Args&... args) { listener(args...); }));
    }

    /// Safe from inside a listener: the remaining listeners of the running
    /// Invoke are then not called.
    void RemoveAllListeners() {
        _event.Clear();
        _listeners.clear();
    }

    void Invoke(Args... args) { _event.Invoke(args...); }

    std::size_t ListenerCount() const { return _event.Count(); }

private:
    Event<Args...> _event;
    std::vector<Subscription> _listeners;
};

}  // namespace obl
