#pragma once
// The server's SQLite file: transfer reports and the digest cache. One
// connection shared by the request threads; every use holds the lock for the
// whole prepare/bind/step sequence (Run takes it itself).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "server/SqlStore.h"
#include "server/StoreError.h"

struct sqlite3;

namespace obl::server {

class Statement;

class Database : public SqlStore {
public:
    enum class Mode { CreateOrOpen, ReadOnly };

    /// Opens (and for CreateOrOpen creates) the file and sets WAL mode and a
    /// busy timeout, or gives SQLite's reason.
    static StoreResult<std::unique_ptr<Database>> Open(const std::filesystem::path& file, Mode mode);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Held by the caller while it prepares and steps statements.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(_mutex); }

    /// Runs fixed schema text (no parameters).
    StoreResult<void> Execute(const char* sql);

    /// Compiles one statement. Valid while the database lives.
    StoreResult<Statement> Prepare(const char* sql);

    /// Unavailable when the file opened is no longer at its path (deleted or
    /// replaced): SQLite would go on writing into the unlinked file and
    /// everything written would vanish with it.
    StoreResult<void> CheckFile() const;

    Dialect Kind() const override { return Dialect::Sqlite; }
    StoreResult<std::vector<Row>> Run(std::string_view sql, const std::vector<Value>& params = {}) override;
    StoreResult<void> RunInTransaction(const std::vector<Step>& steps) override;
    StoreResult<void> Migrate(const char* sql) override;
    StoreResult<void> CheckWritable() const override { return CheckFile(); }

    sqlite3* Handle() const { return _db; }

private:
    explicit Database(std::filesystem::path file) : _file(std::move(file)) {}

    // The caller holds the lock.
    StoreResult<std::vector<Row>> RunLocked(std::string_view sql, const std::vector<Value>& params);

    sqlite3* _db = nullptr;
    std::filesystem::path _file;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> _identity;  ///< device and inode when opened
    std::mutex _mutex;
};

}  // namespace obl::server
