#pragma once
// Reports and digests in a PostgreSQL database that several obl-server
// processes share ("--db postgresql://…"). A small pool of connections, so a
// slow statement holds up one request, not all of them; every connect and
// every statement has a time limit on our side, because a database that
// hangs (stopped, or its host gone) answers neither the statement nor a
// cancel. Once the database fails, calls are refused at once as Unavailable
// and one caller per retry interval tries again; the log gets one line when
// an episode begins and one when it ends. The password comes from
// PGPASSWORD or ~/.pgpass, never from the URL on the command line.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "server/SqlStore.h"
#include "server/StoreError.h"

struct pg_conn;

namespace obl::server {

class AccessLog;

class PgDatabase : public SqlStore {
public:
    struct Limits {
        std::chrono::milliseconds connect{std::chrono::seconds(2)};
        /// The whole call: waiting for a connection, connecting, the statement.
        std::chrono::milliseconds statement{std::chrono::seconds(5)};
        /// How long calls are refused at once after a failure before one tries again.
        std::chrono::milliseconds retry{std::chrono::seconds(1)};
        int connections = 4;
    };

    /// True for "postgresql://…" and "postgres://…".
    static bool IsUrl(std::string_view text);

    /// Connects, or gives the server's reason, or refuses a URL that carries
    /// a password. `log` (may be null) gets the episodes and must outlive the
    /// database.
    static StoreResult<std::unique_ptr<PgDatabase>> Open(const std::string& url, Limits limits, AccessLog* log);
    ~PgDatabase() override;
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    Dialect Kind() const override { return Dialect::Postgres; }
    StoreResult<std::vector<Row>> Run(std::string_view sql, const std::vector<Value>& params = {}) override;
    StoreResult<void> RunInTransaction(const std::vector<Step>& steps) override;
    StoreResult<void> Migrate(const char* sql) override;
    bool LogsOutages() const override { return _log != nullptr; }

private:
    struct Closer {
        void operator()(pg_conn* conn) const;
    };
    using Connection = std::unique_ptr<pg_conn, Closer>;
    using Clock = std::chrono::steady_clock;
    class Lease;

    PgDatabase(std::string url, Limits limits, AccessLog* log);

    /// An idle or new connection; Unavailable while the database is down or
    /// when none frees up and connects before `deadline` (which begins an
    /// episode).
    StoreResult<Connection> Acquire(Clock::time_point deadline);
    /// Back to the pool; a broken one is dropped.
    void Release(Connection conn);
    StoreResult<Connection> Connect(Clock::time_point deadline);
    /// One statement within `deadline`. Unavailable when the connection
    /// broke or the time ran out (the connection is then useless), Failed
    /// for an error of the statement itself.
    StoreResult<std::vector<Row>> Execute(pg_conn* conn, std::string_view sql, const std::vector<Value>& params,
                                          Clock::time_point deadline);
    /// The steps and the COMMIT of a transaction begun on `conn`.
    StoreResult<void> ExecuteSteps(pg_conn* conn, const std::vector<Step>& steps, Clock::time_point deadline);
    /// Runs `body` on one connection of the pool, keeping the episode record.
    template <class Body>
    std::invoke_result_t<Body&, pg_conn*, Clock::time_point> WithConnection(Body body);
    void Failed(const std::string& reason);
    void Succeeded();

    std::string _url;
    Limits _limits;
    AccessLog* _log;
    std::mutex _mutex;
    std::condition_variable _freed;
    // Guarded by _mutex.
    std::vector<Connection> _idle;
    int _open = 0;
    std::optional<Clock::time_point> _downSince;
    Clock::time_point _nextTry{};
};

}  // namespace obl::server
