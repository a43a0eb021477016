#pragma once
// Where reports and digests are kept: the embedded SQLite file or a shared
// PostgreSQL database, behind the few operations the stores need. Values
// only ever enter through parameters ($1, $2, … in the statement text, in
// order of first use), never through the SQL text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace obl::server {

class SqlStore {
public:
    enum class Dialect { Sqlite, Postgres };
    using Value = std::variant<std::int64_t, std::string>;
    using Row = std::vector<std::string>;  ///< every column as text

    virtual ~SqlStore() = default;

    virtual Dialect Kind() const = 0;

    /// Runs one statement; the rows it yields. Thread-safe. Throws
    /// std::runtime_error with the database's reason on failure.
    virtual std::vector<Row> Run(std::string_view sql, const std::vector<Value>& params = {}) = 0;

    /// Runs schema statements that may be run again (CREATE … IF NOT
    /// EXISTS), safe while another server does the same at the same time.
    virtual void Migrate(const char* sql) = 0;

    /// Throws when what is written now would be lost (see Database).
    virtual void CheckWritable() const {}
};

}  // namespace obl::server
