/*
 * Runs SQL on PostgreSQL through a small pool of libpq connections, with a deadline on connecting
 * and on each statement. Run, RunInTransaction and Migrate hand a body to WithConnection, which
 * takes a connection from Acquire, runs the body and returns or drops the connection through a
 * Lease. The outcome goes to Failed or Succeeded, which keep the outage record that Acquire reads
 * to refuse calls early. The pool and that record share one mutex, which is not held while
 * connecting or running a statement.
 */
#include "server/PgDatabase.h"

#include "server/AccessLog.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace obl::server {

namespace {

// Any fixed number: the servers sharing a database take it in turn while
// they create or upgrade the schema.
constexpr const char* SchemaLock = "SELECT pg_advisory_lock(7260514)";
constexpr const char* SchemaUnlock = "SELECT pg_advisory_unlock(7260514)";

bool HasPassword(std::string_view url) {
    const auto scheme = url.find("://");
    const auto rest = url.substr(scheme + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos) {
        return true;
    }
    const auto query = rest.find('?');
    return query != std::string_view::npos && rest.find("password=", query) != std::string_view::npos;
}

// libpq's message on one line: its lines joined, indentation dropped.
std::string MessageOf(pg_conn* conn) {
    const std::string raw = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    std::string text;
    bool lineStart = false;
    for (const char c : raw) {
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (lineStart && (c == ' ' || c == '\t')) {
            continue;
        }
        // The space is added only when a further line has text, so a message that ends in a
        // newline gets nothing trailing.
        if (lineStart && !text.empty()) {
            text += " ";
        }
        lineStart = false;
        text.push_back(c);
    }
    return text;
}

using OwnedResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Rounds to tenths and drops a zero tenth: 1250 ms gives 13 tenths and "1.3 s", 5000 ms gives 50
// and "5 s".
std::string Seconds(std::chrono::milliseconds ms) {
    const auto tenths = (ms.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

/// Waits until the socket is ready for `events` or the deadline passes.
bool WaitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{socket, events, 0};
        const int n = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (n > 0) {
            return true;
        }
        // An interrupted or timed-out poll goes round again, and the loop measures the time left
        // anew, so signals cannot stretch the deadline.
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

void PgDatabase::Closer::operator()(pg_conn* conn) const { PQfinish(conn); }

// A connection of the pool while one call uses it; back to the pool however
// the call ends (Release drops one that broke or is left in a transaction).
class PgDatabase::Lease {
public:
    Lease(PgDatabase& db, Connection conn) : _db(db), _conn(std::move(conn)) {}
    ~Lease() {
        // False after Return or Drop, which gave up the slot already; a second Release would count
        // one connection too many off _open.
        if (_held) {
            _db.Release(std::move(_conn));
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    pg_conn* Get() const { return _conn.get(); }

    /// Back to the pool now, for the next caller.
    void Return() {
        _held = false;
        _db.Release(std::move(_conn));
    }

    /// Closed: the connection is of no more use.
    void Drop() {
        _held = false;
        _conn.reset();
        _db.Release(nullptr);
    }

private:
    PgDatabase& _db;
    Connection _conn;
    bool _held = true;
};

bool PgDatabase::IsUrl(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

PgDatabase::PgDatabase(std::string url, Limits limits, AccessLog* log)
    : _url(std::move(url)), _limits(limits), _log(log) {
    if (_limits.connections < 1) {
        _limits.connections = 1;
    }
}

StoreResult<std::unique_ptr<PgDatabase>> PgDatabase::Open(const std::string& url, Limits limits, AccessLog* log) {
    if (HasPassword(url)) {
        return Unexpected(StoreError::Failed("put the database password in PGPASSWORD or ~/.pgpass, not in --db"));
    }
    std::unique_ptr<PgDatabase> db(new PgDatabase(url, limits, log));
    // A server that cannot reach its database at start says so and stops.
    Connection first = OBL_TRY(db->Connect(Clock::now() + db->_limits.connect));
    {
        // Connect does not count the connection, Acquire normally does; without this step a
        // Release that drops it would take _open to -1.
        std::lock_guard lock(db->_mutex);
        ++db->_open;
    }
    db->Release(std::move(first));
    return db;
}

PgDatabase::~PgDatabase() = default;

StoreResult<PgDatabase::Connection> PgDatabase::Connect(Clock::time_point deadline) {
    Connection conn(PQconnectStart(_url.c_str()));
    if (!conn || PQstatus(conn.get()) == CONNECTION_BAD) {
        return Unexpected(StoreError::Unavailable("cannot connect to PostgreSQL: " + MessageOf(conn.get())));
    }
    // libpq wants the first wait after PQconnectStart to be for writing, before PQconnectPoll is
    // called.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            return Unexpected(StoreError::Unavailable("cannot connect to PostgreSQL: " + MessageOf(conn.get())));
        }
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        // The socket is asked for each round, since libpq may open another one while connecting,
        // for instance for the next host address.
        if (!WaitFor(PQsocket(conn.get()), events, deadline)) {
            return Unexpected(StoreError::Unavailable("cannot connect to PostgreSQL: no answer in time"));
        }
        state = PQconnectPoll(conn.get());
    }
    // Lets PQflush in Execute return with data still unsent instead of blocking past the deadline.
    if (PQsetnonblocking(conn.get(), 1) != 0) {
        return Unexpected(StoreError::Unavailable("postgresql: " + MessageOf(conn.get())));
    }
    return conn;
}

StoreResult<PgDatabase::Connection> PgDatabase::Acquire(Clock::time_point deadline) {
    std::unique_lock lock(_mutex);
    for (;;) {
        const auto now = Clock::now();
        if (_downSince && now < _nextTry) {
            // Refused at once during an episode that is logged already.
            return Unexpected(StoreError::Unavailable("PostgreSQL unavailable"));
        }
        if (!_idle.empty()) {
            Connection conn = std::move(_idle.back());
            _idle.pop_back();
            return conn;
        }
        if (_open < _limits.connections) {
            // _open counts idle, lent and connecting ones. Taking the slot before unlocking keeps
            // other callers from going over the limit.
            ++_open;
            if (_downSince) {
                // Only this caller tries the database again for now.
                _nextTry = now + _limits.retry;
            }
            // Connecting can take seconds; without the lock held, others can still take and return
            // connections.
            lock.unlock();
            auto conn = Connect(std::min(Clock::now() + _limits.connect, deadline));
            if (!conn) {
                lock.lock();
                --_open;
                _freed.notify_one();
                // Failed locks the same mutex, which is not recursive, so it must be free here.
                lock.unlock();
                // A failed connect begins an episode.
                Failed(conn.error().message);
            }
            return conn;
        }
        if (_freed.wait_until(lock, deadline) == std::cv_status::timeout) {
            lock.unlock();
            // So does a pool kept busy past the limit.
            auto busy = StoreError::Unavailable("no PostgreSQL connection free within " + Seconds(_limits.statement));
            Failed(busy.message);
            return Unexpected(std::move(busy));
        }
    }
}

// Null stands for a connection already closed and only frees its slot.
void PgDatabase::Release(Connection conn) {
    std::lock_guard lock(_mutex);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK && PQtransactionStatus(conn.get()) == PQTRANS_IDLE) {
        _idle.push_back(std::move(conn));
    } else {
        --_open;
    }
    _freed.notify_one();
}

// With 4 open, of which 2 are idle and 2 lent, say one lent breaks: Drop leaves _open at 3 and
// clearing the idle ones leaves 1, the connection still in use.
void PgDatabase::Failed(const std::string& reason) {
    std::lock_guard lock(_mutex);
    // Idle connections to a database that failed are most likely dead too.
    _open -= static_cast<int>(_idle.size());
    _idle.clear();
    // Moved on at each failure, while _downSince keeps the start of the outage and the log line is
    // written only for the first.
    _nextTry = Clock::now() + _limits.retry;
    if (_downSince) {
        return;
    }
    _downSince = Clock::now();
    if (_log != nullptr) {
        _log->Error("database unavailable, reports are refused with 503 until it is back: " + reason);
    }
}

void PgDatabase::Succeeded() {
    std::lock_guard lock(_mutex);
    if (!_downSince) {
        return;
    }
    const auto down = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *_downSince);
    _downSince.reset();
    if (_log != nullptr) {
        _log->Info("database available again after " + Seconds(down));
    }
}

template <class Body>
std::invoke_result_t<Body&, pg_conn*, PgDatabase::Clock::time_point> PgDatabase::WithConnection(Body body) {
    // One limit for the whole call: waiting for a connection, connecting and
    // the statement together.
    const auto deadline = Clock::now() + _limits.statement;
    // When Acquire fails, the call ends here without running the body; Acquire has told Failed
    // where that was needed.
    Lease lease(*this, OBL_TRY(Acquire(deadline)));
    auto result = body(lease.Get(), deadline);
    // Unavailable from the body means the connection broke or ran out of time, perhaps with a
    // reply still due, so it must not go back to the pool.
    if (!result && result.error().IsUnavailable()) {
        lease.Drop();
        Failed(result.error().message);
        return result;
    }
    // The database answered, if only with a refusal of the statement.
    lease.Return();
    Succeeded();
    return result;
}

StoreResult<std::vector<SqlStore::Row>> PgDatabase::Execute(pg_conn* conn, std::string_view sql,
                                                            const std::vector<Value>& params,
                                                            Clock::time_point deadline) {
    std::vector<std::string> texts;
    for (const auto& value : params) {
        texts.push_back(std::holds_alternative<std::int64_t>(value) ? std::to_string(std::get<std::int64_t>(value))
                                                                    : std::get<std::string>(value));
    }
    // Pointers are taken only once `texts` is complete: a growing vector moves its strings, and
    // pointers taken earlier could dangle.
    std::vector<const char*> values;
    for (const auto& text : texts) {
        values.push_back(text.c_str());
    }
    const std::string statement(sql);
    const auto broken = [](const std::string& why) {
        return Unexpected(StoreError::Unavailable("postgresql: " + why));
    };
    // Values go separately from the SQL as text, with their types left to the server. libpq
    // accepts a single command in this form, so `sql` must not hold several.
    if (PQsendQueryParams(conn, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0) == 0) {
        return broken(MessageOf(conn));
    }
    for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
        if (flushed < 0 || !WaitFor(PQsocket(conn), POLLOUT | POLLIN, deadline)) {
            return broken(flushed < 0 ? MessageOf(conn) : "no answer within " + Seconds(_limits.statement));
        }
    }
    // While busy, PQgetResult would block without regard to the deadline.
    while (PQisBusy(conn) != 0) {
        if (!WaitFor(PQsocket(conn), POLLIN, deadline)) {
            return broken("no answer within " + Seconds(_limits.statement));
        }
        if (PQconsumeInput(conn) == 0) {
            return broken(MessageOf(conn));
        }
    }
    std::vector<Row> rows;
    std::string error;
    // Read until null even after an error, or libpq would refuse the next statement on this
    // connection.
    while (PGresult* raw = PQgetResult(conn)) {
        const OwnedResult result(raw, PQclear);
        const auto status = PQresultStatus(raw);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = MessageOf(conn);
            continue;
        }
        for (int r = 0; r < PQntuples(raw); ++r) {
            Row row;
            for (int c = 0; c < PQnfields(raw); ++c) {
                // SQL NULL arrives as an empty string, the same as an empty value.
                row.emplace_back(PQgetvalue(raw, r, c), static_cast<std::size_t>(PQgetlength(raw, r, c)));
            }
            rows.push_back(std::move(row));
        }
    }
    // Checked before the statement's own error: if the server reported one and closed the
    // connection, the result is Unavailable and the connection is dropped.
    if (PQstatus(conn) != CONNECTION_OK) {
        return broken(error.empty() ? MessageOf(conn) : error);
    }
    if (!error.empty()) {
        return Unexpected(StoreError::Failed("postgresql: " + error));
    }
    return rows;
}

StoreResult<void> PgDatabase::ExecuteSteps(pg_conn* conn, const std::vector<Step>& steps, Clock::time_point deadline) {
    for (const auto& step : steps) {
        OBL_TRY(Execute(conn, step.sql, step.params, deadline));
    }
    OBL_TRY(Execute(conn, "COMMIT", {}, deadline));
    return {};
}

StoreResult<std::vector<SqlStore::Row>> PgDatabase::Run(std::string_view sql, const std::vector<Value>& params) {
    return WithConnection(
        [&](pg_conn* conn, Clock::time_point deadline) { return Execute(conn, sql, params, deadline); });
}

StoreResult<void> PgDatabase::RunInTransaction(const std::vector<Step>& steps) {
    return WithConnection([&](pg_conn* conn, Clock::time_point deadline) -> StoreResult<void> {
        OBL_TRY(Execute(conn, "BEGIN", {}, deadline));
        auto done = ExecuteSteps(conn, steps, deadline);
        // A connection that broke has no transaction left to roll back.
        if (!done && !done.error().IsUnavailable()) {
            // Ends the failed transaction so that Release finds the connection idle and keeps it.
            // The caller still gets the step's error, unless the rollback itself fails.
            OBL_TRY(Execute(conn, "ROLLBACK", {}, deadline));
        }
        return done;
    });
}

// The body ignores the deadline it is given and allows 60 seconds of its own; only getting the
// connection stays under the usual limit.
StoreResult<void> PgDatabase::Migrate(const char* sql) {
    // The advisory lock belongs to the session: lock, schema and unlock on
    // one connection.
    return WithConnection([&](pg_conn* conn, Clock::time_point) -> StoreResult<void> {
        // Another server may hold the lock while it creates the schema.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        OBL_TRY(Execute(conn, SchemaLock, {}, deadline));
        auto done = Execute(conn, sql, {}, deadline);
        // PostgreSQL frees a session's advisory locks when the session ends, so a broken
        // connection needs no unlock.
        if (!done && done.error().IsUnavailable()) {
            return Unexpected(std::move(done).error());
        }
        // Also reached when the schema statement failed: the connection returns to the pool, and
        // the lock would stay with it.
        OBL_TRY(Execute(conn, SchemaUnlock, {}, deadline));
        if (!done) {
            return Unexpected(std::move(done).error());
        }
        return {};
    });
}

}  // namespace obl::server
