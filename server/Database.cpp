/*
 * Runs SQL on one SQLite connection and returns rows as text. Open sets the connection up and
 * remembers which file it got, so that CheckFile can later tell whether the path still leads
 * there. Run, RunInTransaction and Migrate take the mutex themselves, while Execute, Prepare and
 * RunLocked leave that to the caller. Errors go back as StoreError values; only CheckFile reports
 * Unavailable here, the rest report Failed.
 */
#include "server/Database.h"

#include "server/Statement.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace obl::server {

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> IdentityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

// Rolls back the transaction it was made for unless told that it committed,
// however the caller leaves: a connection left in a transaction would refuse
// every later BEGIN.
class RollbackUnlessCommitted {
public:
    explicit RollbackUnlessCommitted(sqlite3* db) : _db(db) {}
    ~RollbackUnlessCommitted() {
        if (_db != nullptr) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
    RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;

    void Committed() { _db = nullptr; }

private:
    sqlite3* _db;
};

}  // namespace

StoreResult<std::unique_ptr<Database>> Database::Open(const std::filesystem::path& file, Mode mode) {
    std::unique_ptr<Database> db(new Database(file));
    // ReadOnly leaves out the create flag, so a missing file is an error there instead of a new
    // empty database.
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(file.c_str(), &db->_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = db->_db ? sqlite3_errmsg(db->_db) : sqlite3_errstr(rc);
        return Unexpected(StoreError::Failed("cannot open database " + file.string() + ": " + reason));
    }
    if (sqlite3_busy_timeout(db->_db, 5000) != SQLITE_OK) {
        return Unexpected(StoreError::Failed(std::string("sqlite busy timeout: ") + sqlite3_errmsg(db->_db)));
    }
    if (mode == Mode::CreateOrOpen) {
        // WAL lets `obl-server reports` read while the server writes.
        OBL_TRY(db->Execute("PRAGMA journal_mode=WAL"));
    }
    // Stays empty when stat fails; CheckFile then has nothing to compare and reports success.
    db->_identity = IdentityOf(file);
    return db;
}

StoreResult<void> Database::CheckFile() const {
    if (!_identity) {
        return {};
    }
    const auto now = IdentityOf(_file);
    if (!now) {
        return Unexpected(StoreError::Unavailable("database file " + _file.string() + " is gone"));
    }
    // Device and inode together name a file: a new one moved to the same path has another inode,
    // although the name is unchanged.
    if (*now != *_identity) {
        return Unexpected(StoreError::Unavailable("database file " + _file.string() + " was replaced by another file"));
    }
    return {};
}

Database::~Database() {
    // Also a connection that failed to open: SQLite hands one back for its reason.
    if (_db) {
        sqlite3_close(_db);
    }
}

StoreResult<void> Database::Execute(const char* sql) {
    char* message = nullptr;
    // sqlite3_exec takes several statements separated by semicolons, so one Migrate call can carry
    // a whole schema.
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(_db);
        sqlite3_free(message);
        return Unexpected(StoreError::Failed("sqlite: " + reason));
    }
    return {};
}

StoreResult<Statement> Database::Prepare(const char* sql) { return Statement::Prepare(_db, sql); }

StoreResult<std::vector<SqlStore::Row>> Database::Run(std::string_view sql, const std::vector<Value>& params) {
    auto lock = Lock();
    return RunLocked(sql, params);
}

StoreResult<void> Database::RunInTransaction(const std::vector<Step>& steps) {
    // The mutex is not recursive, so the steps go through RunLocked; Run would deadlock here.
    // Declared before the guard, the lock is released after it, so a rollback still runs under the
    // lock.
    auto lock = Lock();
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the steps.
    OBL_TRY(Execute("BEGIN IMMEDIATE"));
    // Made only after BEGIN succeeded, and disarmed only after COMMIT did: a COMMIT that fails can
    // leave the transaction open.
    RollbackUnlessCommitted transaction(_db);
    for (const auto& step : steps) {
        OBL_TRY(RunLocked(step.sql, step.params));
    }
    OBL_TRY(Execute("COMMIT"));
    transaction.Committed();
    return {};
}

StoreResult<std::vector<SqlStore::Row>> Database::RunLocked(std::string_view sql, const std::vector<Value>& params) {
    auto st = OBL_TRY(Statement::Prepare(_db, std::string(sql).c_str()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1 and numbers names like $1 by first appearance, so the
        // SQL must mention them in the order of `params`.
        OBL_TRY(std::visit([&](const auto& value) { return st.Bind(static_cast<int>(i + 1), value); }, params[i]));
    }
    std::vector<Row> rows;
    while (OBL_TRY(st.Step())) {
        Row row;
        for (int c = 0; c < st.ColumnCount(); ++c) {
            row.push_back(st.ColumnText(c));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

StoreResult<void> Database::Migrate(const char* sql) {
    auto lock = Lock();
    return Execute(sql);
}

}  // namespace obl::server
