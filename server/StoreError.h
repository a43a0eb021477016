#pragma once
// Why the database did not do what was asked, in the two kinds its callers
// tell apart: a store that cannot be used now (the request is answered 503
// and nothing is logged again, as the store logs each episode once) and a
// statement the database refused or a row it gave that makes no sense.

#include <string>
#include <type_traits>
#include <utility>

#include "base/Result.h"

namespace obl::server {

struct StoreError {
    enum class Kind {
        /// Unreachable, too slow to answer, its file gone or replaced: what
        /// would be written now would be lost.
        Unavailable,
        /// The database's own reason for refusing one statement.
        Failed,
    };

    static StoreError Unavailable(std::string message) { return {Kind::Unavailable, std::move(message)}; }
    static StoreError Failed(std::string message) { return {Kind::Failed, std::move(message)}; }

    bool IsUnavailable() const { return kind == Kind::Unavailable; }

    Kind kind = Kind::Failed;
    std::string message;  ///< for the log as it stands
};

template <class T>
using StoreResult = Result<T, StoreError>;

/// The message alone, for a caller that only passes it on (the start-up).
template <class T>
Result<T> Described(StoreResult<T> result) {
    if (!result) {
        return Unexpected(std::move(result).error().message);
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace obl::server
