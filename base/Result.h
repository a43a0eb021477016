#pragma once
// A value or the reason why there is none: the one shape of what a call
// below the components (base, protocol, net, media, the file helpers of
// engine, content, view and the host) returns when it can fail. Shaped like
// std::expected (has_value, value, error, operator*, operator->), so that
// moving to it once the library has it is a rename.
//
//   Result<Header> ReadHeader(int fd);          // a value or a reason
//   Result<void> Flush();                       // nothing or a reason
//   Result<std::string, std::error_code> Read;  // a reason of another type
//
// Success is the value itself (`return header;`, `return {};` for
// Result<void>); failure is `return Unexpected(reason);`. The reason is a
// message (std::string) unless the second argument says otherwise; a message
// is written for the log or the user as it stands, so callers pass it on
// unchanged. Every Result is [[nodiscard]]: a failure nobody looks at is a
// fault.
//
// Reading the value of a Result that has none, or the reason of one that
// has a value, is a fault of the caller (asserted in debug builds).
//
// OBL_TRY(expr) passes a failure on: it evaluates `expr` (a Result), returns
// its reason from the enclosing function (whose Result may hold another
// value type, but the same reason type) when it failed, and is otherwise
// the value (nothing for Result<void>):
//
//   Result<Song> Load(const Path& p) {
//       OwnedFd fd = OBL_TRY(Open(p));
//       OBL_TRY(CheckMagic(fd));
//       return Song{...};
//   }
//
// It is a GCC statement expression (g++ and clang both take it); it cannot
// be used in a coroutine or in a function that returns something else.

#include <cassert>
#include <optional>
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

/// Nothing on success, the reason on failure.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    /// Success.
    Result() = default;
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> failure) : _error(E(std::move(failure.error))) {}

    bool has_value() const noexcept { return !_error.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    /// Nothing to read; asserts that there was no failure, as value() does.
    void value() const { assert(has_value()); }

    /// The reason; only after a failure.
    const E& error() const& {
        assert(!has_value());
        return *_error;
    }
    E&& error() && {
        assert(!has_value());
        return std::move(*_error);
    }

private:
    std::optional<E> _error;
};

namespace detail {
// By value, so that OBL_TRY's result outlives the Result it came from.
template <class T, class E>
T TakeValue(Result<T, E>&& r) {
    return std::move(r).value();
}
template <class E>
void TakeValue(Result<void, E>&&) {}
}  // namespace detail

}  // namespace obl

// __extension__ keeps -Wpedantic quiet about the statement expression.
#define OBL_TRY(expr)                                                     \
    __extension__({                                                       \
        auto obl_try_result_ = (expr);                                    \
        if (!obl_try_result_) {                                           \
            return ::obl::Unexpected(std::move(obl_try_result_).error()); \
        }                                                                 \
        ::obl::detail::TakeValue(std::move(obl_try_result_));             \
    })
