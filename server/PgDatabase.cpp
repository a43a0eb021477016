/*
 * Runs SQL over a pool of nonblocking libpq connections and tracks outages of the database. Run,
 * RunInTransaction and Migrate all go through WithConnection, which borrows a connection with
 * Acquire, lets Execute use it, and reports the outcome through Release and Failed or Succeeded.
 * The exception type steers this: Unavailable costs the connection and begins or prolongs an
 * outage, while other errors count as an answer from a working database. _mutex guards the pool
 * and the outage record and is not held while connecting or during a statement.
 */
#include "server/PgDatabase.h"

#include "server/AccessLog.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include <stdexcept>

namespace obl::server {

namespace {

// Any fixed number: the servers sharing a database take it in turn while
// they create or upgrade the schema.
constexpr const char* SchemaLock = "SELECT pg_advisory_lock(7260514)";
// Must name the same number as SchemaLock, or the session would keep the lock.
constexpr const char* SchemaUnlock = "SELECT pg_advisory_unlock(7260514)";

bool HasPassword(std::string_view url) {
    const auto scheme = url.find("://");
    const auto rest = url.substr(scheme + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos) {
        return true;
    }
    // libpq also accepts the password as a query parameter.
    const auto query = rest.find('?');
    return query != std::string_view::npos && rest.find("password=", query) != std::string_view::npos;
}

// libpq's message on one line: its lines joined, indentation dropped.
std::string MessageOf(pg_conn* conn) {
    // PQconnectStart gives null only when it cannot allocate a connection. Below, "a\n\tb\n"
    // becomes "a b": the space is added when the next line's first character arrives, so a final
    // newline leaves nothing behind.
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
        if (lineStart && !text.empty()) {
            text += " ";
        }
        lineStart = false;
        text.push_back(c);
    }
    return text;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Refused at once during an episode that is logged already.
struct StillDown : SqlStore::Unavailable {
    // A type of its own lets WithConnection tell this refusal from a fresh failure.
    StillDown() : Unavailable("PostgreSQL unavailable") {}
};

std::string Seconds(std::chrono::milliseconds ms) {
    // Rounds to tenths: 1550 ms gives 16 tenths, "1.6 s", and 2000 ms gives "2 s".
    const auto tenths = (ms.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

/// Waits until the socket is ready for `events` or the deadline passes.
bool WaitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Computed anew in each round, so a signal that interrupts poll does not extend the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{socket, events, 0};
        const int n = ::poll(&fd, 1, static_cast<int>(left.count()));
        // A hang-up or socket error counts as ready too; the libpq call that follows then finds
        // the failure.
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

void PgDatabase::Closer::operator()(pg_conn* conn) const { PQfinish(conn); }

bool PgDatabase::IsUrl(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

PgDatabase::PgDatabase(const std::string& url, Limits limits, AccessLog* log) : _url(url), _limits(limits), _log(log) {
    if (HasPassword(url)) {
        throw std::runtime_error("put the database password in PGPASSWORD or ~/.pgpass, not in --db");
    }
    // With a limit of zero Acquire could neither reuse nor open a connection, and calls would only
    // time out.
    if (_limits.connections < 1) {
        _limits.connections = 1;
    }
    // A server that cannot reach its database at start says so and stops.
    Connection first = Connect(Clock::now() + _limits.connect);
    {
        std::lock_guard lock(_mutex);
        // Counted before Release, which takes the count down again if it drops the connection.
        ++_open;
    }
    Release(std::move(first));
}

PgDatabase::~PgDatabase() = default;

PgDatabase::Connection PgDatabase::Connect(Clock::time_point deadline) {
    Connection conn(PQconnectStart(_url.c_str()));
    if (!conn || PQstatus(conn.get()) == CONNECTION_BAD) {
        throw Unavailable("cannot connect to PostgreSQL: " + MessageOf(conn.get()));
    }
    // libpq asks for the first wait to be for writing; after that PQconnectPoll says what to wait
    // for. The socket is fetched anew in each round because it may change during the attempt, for
    // example when libpq moves on to another host.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            throw Unavailable("cannot connect to PostgreSQL: " + MessageOf(conn.get()));
        }
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!WaitFor(PQsocket(conn.get()), events, deadline)) {
            throw Unavailable("cannot connect to PostgreSQL: no answer in time");
        }
        state = PQconnectPoll(conn.get());
    }
    // Without this, sending a large statement could block inside libpq, where the deadline is not
    // watched.
    if (PQsetnonblocking(conn.get(), 1) != 0) {
        throw Unavailable("postgresql: " + MessageOf(conn.get()));
    }
    return conn;
}

PgDatabase::Connection PgDatabase::Acquire(Clock::time_point deadline) {
    std::unique_lock lock(_mutex);
    for (;;) {
        const auto now = Clock::now();
        // Tested again after each wake-up, so callers waiting for a connection are also refused
        // once an outage begins.
        if (_downSince && now < _nextTry) {
            throw StillDown();
        }
        if (!_idle.empty()) {
            Connection conn = std::move(_idle.back());
            _idle.pop_back();
            return conn;
        }
        if (_open < _limits.connections) {
            // Takes the place in the pool before unlocking, so that callers arriving during the
            // connect cannot exceed the limit.
            ++_open;
            if (_downSince) {
                // Only this caller tries the database again for now.
                _nextTry = now + _limits.retry;
            }
            lock.unlock();
            try {
                return Connect(std::min(Clock::now() + _limits.connect, deadline));
            } catch (...) {
                lock.lock();
                // Gives the place back and wakes one waiter, which may now open a connection
                // itself.
                --_open;
                _freed.notify_one();
                throw;
            }
        }
        if (_freed.wait_until(lock, deadline) == std::cv_status::timeout) {
            throw Unavailable("no PostgreSQL connection free within " + Seconds(_limits.statement));
        }
    }
}

void PgDatabase::Release(Connection conn) {
    std::lock_guard lock(_mutex);
    // A connection still inside a transaction is dropped as well; the next borrower's statements
    // would otherwise join that transaction. A null connection just gives its place back.
    if (conn && PQstatus(conn.get()) == CONNECTION_OK && PQtransactionStatus(conn.get()) == PQTRANS_IDLE) {
        _idle.push_back(std::move(conn));
    } else {
        --_open;
    }
    _freed.notify_one();
}

void PgDatabase::Failed(const std::string& reason) {
    std::lock_guard lock(_mutex);
    // Idle connections to a database that failed are most likely dead too.
    _open -= static_cast<int>(_idle.size());
    _idle.clear();
    _nextTry = Clock::now() + _limits.retry;
    // A repeated failure has moved the next try on by now, but keeps the start of the outage, so
    // the log gets one line and Succeeded reports the full length.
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
    // The usual case: this runs after each call that the database answered, outage or not.
    if (!_downSince) {
        return;
    }
    const auto down = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *_downSince);
    _downSince.reset();
    if (_log != nullptr) {
        _log->Info("database available again after " + Seconds(down));
    }
}

// `body` gets the connection and the deadline, and must throw Unavailable exactly when the
// connection can no longer be used. It must return a value, since the result is held across
// Release; callers with nothing to return give 0.
template <class Body>
auto PgDatabase::WithConnection(Body body) {
    // One limit for the whole call: waiting for a connection, connecting and
    // the statement together.
    const auto deadline = Clock::now() + _limits.statement;
    Connection conn;
    try {
        conn = Acquire(deadline);
    } catch (const StillDown&) {
        // Must not reach Failed: each refusal would push the next try further away, and under
        // steady traffic the database might not be tried again.
        throw;
    } catch (const Unavailable& e) {
        // A failed connect or a pool kept busy past the limit begins an episode.
        Failed(e.what());
        throw;
    }
    try {
        auto result = body(conn.get(), deadline);
        Release(std::move(conn));
        Succeeded();
        return result;
    } catch (const Unavailable& e) {
        // Closed before its place is given away, so a waiter does not open a new connection beside
        // the broken one.
        conn.reset();
        Release(nullptr);
        Failed(e.what());
        throw;
    } catch (...) {
        // The database answered, if only with an error, so the connection may return to the pool
        // and an outage ends.
        Release(std::move(conn));
        Succeeded();
        throw;
    }
}

std::vector<SqlStore::Row> PgDatabase::Execute(pg_conn* conn, std::string_view sql, const std::vector<Value>& params,
                                               Clock::time_point deadline) {
    // Filled completely before pointers are taken below: a growing vector moves its strings, which
    // would leave earlier pointers dangling. Numbers travel as text and the server infers the
    // parameter types.
    std::vector<std::string> texts;
    for (const auto& value : params) {
        texts.push_back(std::holds_alternative<std::int64_t>(value) ? std::to_string(std::get<std::int64_t>(value))
                                                                    : std::get<std::string>(value));
    }
    std::vector<const char*> values;
    for (const auto& text : texts) {
        values.push_back(text.c_str());
    }
    const std::string statement(sql);
    const auto broken = [&](const std::string& why) { return Unavailable("postgresql: " + why); };
    if (PQsendQueryParams(conn, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0) == 0) {
        throw broken(MessageOf(conn));
    }
    for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
        if (flushed < 0 || !WaitFor(PQsocket(conn), POLLOUT | POLLIN, deadline)) {
            throw broken(flushed < 0 ? MessageOf(conn) : "no answer within " + Seconds(_limits.statement));
        }
    }
    // Reads until a result is complete, because PQgetResult would otherwise block without regard
    // to the deadline.
    while (PQisBusy(conn) != 0) {
        if (!WaitFor(PQsocket(conn), POLLIN, deadline)) {
            throw broken("no answer within " + Seconds(_limits.statement));
        }
        if (PQconsumeInput(conn) == 0) {
            throw broken(MessageOf(conn));
        }
    }
    std::vector<Row> rows;
    std::string error;
    while (PGresult* raw = PQgetResult(conn)) {
        const Result result(raw, PQclear);
        const auto status = PQresultStatus(raw);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // Kept instead of thrown here: results must be read until null before the connection
            // takes another statement.
            error = MessageOf(conn);
            continue;
        }
        for (int r = 0; r < PQntuples(raw); ++r) {
            Row row;
            for (int c = 0; c < PQnfields(raw); ++c) {
                // An SQL NULL arrives as an empty string, no different from an empty text.
                row.emplace_back(PQgetvalue(raw, r, c), static_cast<std::size_t>(PQgetlength(raw, r, c)));
            }
            rows.push_back(std::move(row));
        }
    }
    // Decides the exception type. A lost connection is Unavailable even if the server sent an
    // error first, as it does when it shuts down; an error on a live connection belongs to the
    // statement.
    if (PQstatus(conn) != CONNECTION_OK) {
        throw broken(error.empty() ? MessageOf(conn) : error);
    }
    if (!error.empty()) {
        throw std::runtime_error("postgresql: " + error);
    }
    return rows;
}

std::vector<SqlStore::Row> PgDatabase::Run(std::string_view sql, const std::vector<Value>& params) {
    return WithConnection(
        [&](pg_conn* conn, Clock::time_point deadline) { return Execute(conn, sql, params, deadline); });
}

void PgDatabase::RunInTransaction(const std::vector<Step>& steps) {
    WithConnection([&](pg_conn* conn, Clock::time_point deadline) {
        // All steps share this connection and one deadline; the time limit covers the whole
        // transaction, not each step.
        Execute(conn, "BEGIN", {}, deadline);
        try {
            for (const auto& step : steps) {
                Execute(conn, step.sql, step.params, deadline);
            }
            Execute(conn, "COMMIT", {}, deadline);
        } catch (const Unavailable&) {
            // No ROLLBACK on a broken connection: WithConnection closes it, and the server
            // discards an uncommitted transaction when its session ends.
            throw;
        } catch (...) {
            // Leaves the connection idle again, so that Release can keep it. The caller still gets
            // the step's own error.
            Execute(conn, "ROLLBACK", {}, deadline);
            throw;
        }
        return 0;
    });
}

void PgDatabase::Migrate(const char* sql) {
    // The advisory lock belongs to the session: lock, schema and unlock on
    // one connection.
    WithConnection([&](pg_conn* conn, Clock::time_point) {
        // Another server may hold the lock while it creates the schema.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        Execute(conn, SchemaLock, {}, deadline);
        try {
            // Must be a single statement, since PQsendQueryParams refuses several in one string.
            Execute(conn, sql, {}, deadline);
        } catch (const Unavailable&) {
            throw;
        } catch (...) {
            // The connection goes back to the pool with its session alive, so the lock would stay
            // held and block other servers. After Unavailable the session ends and the lock with
            // it.
            Execute(conn, SchemaUnlock, {}, deadline);
            throw;
        }
        Execute(conn, SchemaUnlock, {}, deadline);
        return 0;
    });
}

}  // namespace obl::server
