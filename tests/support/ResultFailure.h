#pragma once
// Tests compare what a Result says went wrong: none on success, else the
// reason, which gtest then prints in full when an expectation fails.

#include <optional>

#include "base/Result.h"

namespace obl::test {

template <class T, class E>
std::optional<E> Failure(const Result<T, E>& result) {
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

}  // namespace obl::test
