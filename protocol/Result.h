#pragma once
// A value or the reason why there is none: what a call below the components
// returns when it can fail. Shaped like std::expected (has_value, value,
// error, operator*, operator->), so that moving to it later is a rename.
// Reading the value of a Result that has none is a fault of the caller
// (asserted in debug builds).

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace obl {

/// The failing side of a Result: `return Unexpected(reason);`.
template <class E>
struct Unexpected {
    explicit Unexpected(E e) : error(std::move(e)) {}
    E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;
Unexpected(const char*)->Unexpected<std::string>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value) : _v(std::in_place_index<0>, std::move(value)) {}
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> failure) : _v(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool has_value() const noexcept { return _v.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return Checked(); }
    const T& value() const& { return const_cast<Result*>(this)->Checked(); }
    T&& value() && { return std::move(Checked()); }
    T& operator*() & { return Checked(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(Checked()); }
    T* operator->() { return &Checked(); }
    const T* operator->() const { return &value(); }

    /// The reason; only when there is no value.
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(_v);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(_v));
    }

private:
    T& Checked() {
        assert(has_value());
        return std::get<0>(_v);
    }

    std::variant<T, E> _v;
};

}  // namespace obl
