#pragma once
// The server's SQLite file: transfer reports and the digest cache. One
// connection shared by the request threads; every use holds the lock for the
// whole prepare/bind/step sequence.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace obl::server {

class Statement;

class Database {
public:
    enum class Mode { CreateOrOpen, ReadOnly };

    /// Opens (and for CreateOrOpen creates) the file and sets WAL mode and a
    /// busy timeout. Throws std::runtime_error with SQLite's reason on failure.
    Database(const std::filesystem::path& file, Mode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Held by the caller while it prepares and steps statements.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(_mutex); }

    /// Runs fixed schema text (no parameters). Throws on failure.
    void Execute(const char* sql);

    /// Compiles one statement; throws on failure. Valid while the database lives.
    Statement Prepare(const char* sql);

    sqlite3* Handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
    std::mutex _mutex;
};

}  // namespace obl::server
