#pragma once
// Where reports and digests are kept: the embedded SQLite file or a shared
// PostgreSQL database, behind the few operations the stores need. Values
// only ever enter through parameters ($1, $2, … in the statement text, in
// order of first use), never through the SQL text.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "server/StoreError.h"

namespace obl::server {

class SqlStore {
public:
    enum class Dialect { Sqlite, Postgres };
    using Value = std::variant<std::int64_t, std::string>;
    using Row = std::vector<std::string>;  ///< every column as text

    /// The database cannot be used now: unreachable, too slow to answer, its
    /// file gone. What would be written now would be lost; callers answer
    /// 503 and need not log, the store logs each episode once.
    struct Unavailable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    /// One statement of a transaction.
    struct Step {
        std::string_view sql;
        std::vector<Value> params;
    };

    virtual ~SqlStore() = default;

    virtual Dialect Kind() const = 0;

    /// Runs one statement; the rows it yields. Thread-safe. Throws
    /// std::runtime_error with the database's reason on failure.
    virtual std::vector<Row> Run(std::string_view sql, const std::vector<Value>& params = {}) = 0;

    /// Runs the statements in one transaction: all of them or none. Throws
    /// as Run does.
    virtual void RunInTransaction(const std::vector<Step>& steps) = 0;

    /// Runs schema statements that may be run again (CREATE … IF NOT
    /// EXISTS), safe while another server does the same at the same time.
    virtual void Migrate(const char* sql) = 0;

    /// Throws when what is written now would be lost (see Database).
    virtual void CheckWritable() const {}

    /// True when the store logs the beginning and end of each time it is
    /// Unavailable itself, so callers need not.
    virtual bool LogsOutages() const { return false; }

protected:
    template <class T>
    static T OrThrow(StoreResult<T> result) {
        if (!result) {
            if (result.error().IsUnavailable()) {
                throw Unavailable(result.error().message);
            }
            throw std::runtime_error(result.error().message);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*result);
        }
    }
};

}  // namespace obl::server
