#pragma once
// One prepared SQLite statement. Values only ever enter through Bind, never
// through the SQL text.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace obl::server {

class Statement {
public:
    /// Compiles `sql` on `db`; throws std::runtime_error on failure.
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    /// Parameters are 1-based, as in SQLite. Throw on failure.
    void Bind(int index, std::int64_t value);
    void Bind(int index, std::string_view text);

    /// Advances; true while a row is available, false when done. Throws on error.
    bool Step();

    int ColumnCount() const;

    /// Columns of the current row, 0-based.
    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;

private:
    [[noreturn]] void Fail(const char* what) const;

    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
};

}  // namespace obl::server
