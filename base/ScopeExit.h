#pragma once
// A clean-up that runs when the scope ends, however it ends: for state that
// must be put right even when the standard library throws on the way (out of
// memory) and a guard further up catches it, or when a routine's frame is
// destroyed before it finishes.

#include <utility>

namespace obl {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F cleanUp) : _cleanUp(std::move(cleanUp)) {}
    ~ScopeExit() { _cleanUp(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F _cleanUp;
};

}  // namespace obl
