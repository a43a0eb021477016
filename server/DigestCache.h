#pragma once
// SHA-256 digests of content files, computed once per file version (path,
// size, modification time) and kept in the server's database, so neither a
// restart nor a repeated manifest request reads an unchanged file again.
// Concurrent requests for the same new version share one computation.
// Known digests are also kept in memory: a manifest of unchanged files asks
// the database nothing, so it is served while the database is away. The
// database stays the record the replicas share: a version this server has
// not seen is looked up there before it is hashed.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "server/StoreError.h"

namespace obl::server {

class AccessLog;
class SqlStore;

class DigestCache {
public:
    /// The version of a file whose digest is wanted, as the catalog saw it.
    struct FileVersion {
        std::filesystem::path path;
        std::int64_t sizeBytes = 0;
        std::int64_t mtimeNs = 0;
    };

    /// Creates the digest table if needed and reads the digests it holds.
    /// `db` and `log` must outlive the cache.
    static StoreResult<std::unique_ptr<DigestCache>> Open(SqlStore& db, AccessLog& log);

    /// Lower-case hex digest of that version. Hashes the file when the version
    /// is new; none when the file cannot be read or no longer is that version
    /// (it changed while being read). Thread-safe; blocks only the caller.
    std::optional<std::string> Sha256(const FileVersion& version);

    /// Ends running and later computations (they yield none, nothing is
    /// stored); called when the server shuts down.
    void Cancel() { _cancelled = true; }

    /// Number of files actually read and hashed since construction.
    std::uint64_t HashesComputed() const { return _hashesComputed.load(); }

private:
    using Key = std::tuple<std::string, std::int64_t, std::int64_t>;

    DigestCache(SqlStore& db, AccessLog& log) : _db(db), _log(log) {}

    StoreResult<void> Load();
    std::optional<std::string> Known(const Key& key);
    void Remember(const Key& key, const std::string& sha256);
    std::optional<std::string> Stored(const Key& key);
    StoreResult<void> Store(const Key& key, const std::string& sha256);
    std::optional<std::string> ComputeAndStore(const FileVersion& version, const Key& key);
    std::optional<std::string> Compute(const FileVersion& version);

    SqlStore& _db;
    AccessLog& _log;
    std::mutex _mutex;  // guards _inFlight and _known
    std::map<Key, std::shared_future<std::optional<std::string>>> _inFlight;
    /// Per path, its newest known version's size, mtime and digest.
    std::map<std::string, std::tuple<std::int64_t, std::int64_t, std::string>> _known;
    std::atomic<std::uint64_t> _hashesComputed{0};
    std::atomic<bool> _cancelled{false};
};

}  // namespace obl::server
