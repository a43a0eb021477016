#pragma once
// Where reports and digests are kept: the embedded SQLite file or a shared
// PostgreSQL database, behind the few operations the stores need. Values
// only ever enter through parameters ($1, $2, … in the statement text, in
// order of first use), never through the SQL text. Every failure is a
// StoreError: Unavailable when what would be written now would be lost
// (callers answer 503), Failed with the database's reason otherwise.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ParseNumber.h"
#include "server/StoreError.h"

namespace obl::server {

class SqlStore {
public:
    enum class Dialect { Sqlite, Postgres };
    using Value = std::variant<std::int64_t, std::string>;
    using Row = std::vector<std::string>;  ///< every column as text

    /// One statement of a transaction.
    struct Step {
        std::string_view sql;
        std::vector<Value> params;
    };

    virtual ~SqlStore() = default;

    virtual Dialect Kind() const = 0;

    /// Runs one statement; the rows it yields. Thread-safe.
    virtual StoreResult<std::vector<Row>> Run(std::string_view sql, const std::vector<Value>& params = {}) = 0;

    /// Runs the statements in one transaction: all of them or none.
    virtual StoreResult<void> RunInTransaction(const std::vector<Step>& steps) = 0;

    /// Runs schema statements that may be run again (CREATE … IF NOT
    /// EXISTS), safe while another server does the same at the same time.
    virtual StoreResult<void> Migrate(const char* sql) = 0;

    /// Unavailable when what is written now would be lost (see Database).
    virtual StoreResult<void> CheckWritable() const { return {}; }

    /// True when the store logs the beginning and end of each time it is
    /// Unavailable itself, so callers need not.
    virtual bool LogsOutages() const { return false; }

    /// A column's text as the integer it holds.
    static StoreResult<std::int64_t> Integer(std::string_view text) {
        if (const auto value = ParseNumber<std::int64_t>(text)) {
            return *value;
        }
        return Unexpected(StoreError::Failed("not an integer in the database: \"" + std::string(text) + "\""));
    }
};

}  // namespace obl::server
