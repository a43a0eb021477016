#pragma once
// Reports and digests in a PostgreSQL database that several obl-server
// processes share ("--db postgresql://…"). One connection per process,
// shared by the worker threads under a lock, opened again when the database
// went away in between. The password comes from PGPASSWORD or ~/.pgpass,
// never from the URL on the command line.

#include <memory>
#include <mutex>
#include <string>

#include "server/SqlStore.h"

struct pg_conn;

namespace obl::server {

class PgDatabase : public SqlStore {
public:
    /// True for "postgresql://…" and "postgres://…".
    static bool IsUrl(std::string_view text);

    /// Connects; throws std::runtime_error with the server's reason, or when
    /// the URL carries a password.
    explicit PgDatabase(const std::string& url);
    ~PgDatabase() override;
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    Dialect Kind() const override { return Dialect::Postgres; }
    std::vector<Row> Run(std::string_view sql, const std::vector<Value>& params = {}) override;
    void Migrate(const char* sql) override;

private:
    void EnsureConnected();

    std::string _url;
    pg_conn* _conn = nullptr;
    std::mutex _mutex;
};

}  // namespace obl::server
