/*
 * Runs SQL over one SQLite connection that threads share behind a single mutex. Run,
 * RunInTransaction and Migrate take that lock themselves and hold it through their last statement,
 * whereas Execute and Prepare take none and leave it to the caller. Parameters and results pass
 * through RunLocked, which hands rows back as text. The identity noted at opening lets CheckFile
 * tell whether the path still leads to the same file.
 */
#include "server/Database.h"

#include "server/Statement.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <stdexcept>

namespace obl::server {

namespace {

// Any stat failure yields none, so a missing file and an unreachable directory look alike to the
// callers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> IdentityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

}  // namespace

Database::Database(const std::filesystem::path& file, Mode mode) : _file(file) {
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(file.c_str(), &_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        // The reason is copied first because the message belongs to the handle. SQLite usually
        // supplies a handle even when opening fails, and it still has to be closed.
        sqlite3_close(_db);
        _db = nullptr;
        throw std::runtime_error("cannot open database " + file.string() + ": " + reason);
    }
    if (sqlite3_busy_timeout(_db, 5000) != SQLITE_OK) {
        throw std::runtime_error(std::string("sqlite busy timeout: ") + sqlite3_errmsg(_db));
    }
    if (mode == Mode::CreateOrOpen) {
        // WAL lets `obl-server reports` read while the server writes.
        Execute("PRAGMA journal_mode=WAL");
    }
    _identity = IdentityOf(file);
}

void Database::CheckFile() const {
    if (!_identity) {
        return;
    }
    const auto now = IdentityOf(_file);
    if (!now) {
        throw Unavailable("database file " + _file.string() + " is gone");
    }
    if (*now != *_identity) {
        throw Unavailable("database file " + _file.string() + " was replaced by another file");
    }
}

Database::~Database() {
    if (_db) {
        sqlite3_close(_db);
    }
}

void Database::Execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(_db);
        sqlite3_free(message);
        throw std::runtime_error("sqlite: " + reason);
    }
}

Statement Database::Prepare(const char* sql) { return Statement(_db, sql); }

std::vector<SqlStore::Row> Database::Run(std::string_view sql, const std::vector<Value>& params) {
    auto lock = Lock();
    return RunLocked(sql, params);
}

void Database::RunInTransaction(const std::vector<Step>& steps) {
    auto lock = Lock();
    // Taking the write lock up front makes contention show here, before any step has run. It stays
    // outside the try because a failed BEGIN leaves nothing to roll back.
    Execute("BEGIN IMMEDIATE");
    try {
        for (const auto& step : steps) {
            RunLocked(step.sql, step.params);
        }
        Execute("COMMIT");
    } catch (...) {
        // Bypasses Execute and ignores the result, so a failing rollback cannot replace the error
        // being rethrown.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<SqlStore::Row> Database::RunLocked(std::string_view sql, const std::vector<Value>& params) {
    Statement st(_db, std::string(sql).c_str());
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1 and treats $1 as a name, numbered by first appearance.
        // So params[0] reaches $1 only if the text mentions $1 before $2.
        std::visit([&](const auto& value) { st.Bind(static_cast<int>(i + 1), value); }, params[i]);
    }
    std::vector<Row> rows;
    while (st.Step()) {
        Row row;
        for (int c = 0; c < st.ColumnCount(); ++c) {
            row.push_back(st.ColumnText(c));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void Database::Migrate(const char* sql) {
    auto lock = Lock();
    Execute(sql);
}

}  // namespace obl::server
