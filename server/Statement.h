#pragma once
// One prepared SQLite statement. Values only ever enter through Bind, never
// through the SQL text.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/StoreError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace obl::server {

class Statement {
public:
    /// Compiles `sql` on `db`, or gives SQLite's reason. Valid while `db` is open.
    static StoreResult<Statement> Prepare(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    /// Parameters are 1-based, as in SQLite.
    StoreResult<void> Bind(int index, std::int64_t value);
    StoreResult<void> Bind(int index, std::string_view text);

    /// Advances; true while a row is available, false when done.
    StoreResult<bool> Step();

    int ColumnCount() const;

    /// Columns of the current row, 0-based.
    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}

    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
};

}  // namespace obl::server
