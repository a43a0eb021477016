/*
 * Wraps one compiled SQLite statement from Prepare to finalize: Bind fills parameters, Step moves
 * to the next row, and the column readers look at the row Step stopped on. A failed Prepare, Bind
 * or Step takes its reason from the connection, which is why the statement keeps that pointer.
 */
#include "server/Statement.h"

#include <sqlite3.h>
#include <utility>

namespace obl::server {

namespace {

StoreError Failure(sqlite3* db, const char* what) {
    return StoreError::Failed(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db));
}

}  // namespace

StoreResult<Statement> Statement::Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return Unexpected(Failure(db, "prepare"));
    }
    return Statement(db, stmt);
}

Statement::~Statement() {
    if (_stmt) {
        sqlite3_finalize(_stmt);
    }
}

// Emptying the source leaves a single owner, so the moved-from destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept : _db(other._db), _stmt(std::exchange(other._stmt, nullptr)) {}

StoreResult<void> Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) {
        return Unexpected(Failure(_db, "bind"));
    }
    return {};
}

StoreResult<void> Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before Step runs.
    if (sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        return Unexpected(Failure(_db, "bind"));
    }
    return {};
}

StoreResult<bool> Statement::Step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return Unexpected(Failure(_db, "step"));
}

int Statement::ColumnCount() const { return sqlite3_column_count(_stmt); }

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(_stmt, column); }

// The text is fetched before its length, since fetching may convert the value and change its byte
// count. SQL NULL becomes an empty string.
std::string Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    const int length = sqlite3_column_bytes(_stmt, column);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace obl::server
