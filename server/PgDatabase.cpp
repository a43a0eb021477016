#include "server/PgDatabase.h"

#include <libpq-fe.h>
#include <stdexcept>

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

std::string MessageOf(pg_conn* conn) {
    std::string text = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

}  // namespace

bool PgDatabase::IsUrl(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

PgDatabase::PgDatabase(const std::string& url) : _url(url) {
    if (HasPassword(url)) {
        throw std::runtime_error("put the database password in PGPASSWORD or ~/.pgpass, not in --db");
    }
    EnsureConnected();
}

PgDatabase::~PgDatabase() {
    if (_conn != nullptr) {
        PQfinish(_conn);
    }
}

void PgDatabase::EnsureConnected() {
    if (_conn != nullptr && PQstatus(_conn) == CONNECTION_OK) {
        return;
    }
    if (_conn == nullptr) {
        _conn = PQconnectdb(_url.c_str());
    } else {
        PQreset(_conn);
    }
    if (PQstatus(_conn) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to PostgreSQL: " + MessageOf(_conn));
    }
}

std::vector<SqlStore::Row> PgDatabase::Run(std::string_view sql, const std::vector<Value>& params) {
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
    std::lock_guard lock(_mutex);
    EnsureConnected();
    Result result(PQexecParams(_conn, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0),
                  PQclear);
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("postgresql: " + MessageOf(_conn));
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        Row row;
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            row.emplace_back(PQgetvalue(result.get(), r, c), static_cast<std::size_t>(PQgetlength(result.get(), r, c)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PgDatabase::Migrate(const char* sql) {
    Run(SchemaLock);
    try {
        Run(sql);
    } catch (...) {
        Run(SchemaUnlock);
        throw;
    }
    Run(SchemaUnlock);
}

}  // namespace obl::server
